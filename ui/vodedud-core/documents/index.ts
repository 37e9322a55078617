export * from './model';
export * from './amountInWords';
export * from './builders';
export * from './ownerStatement';
