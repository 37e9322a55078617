export * from './money';
export * from './dates';
export * from './csv';
export * from './iso4217';
export * from './fold';
export * from './slug';
export * from './formValues';
export * from './accounting/charts';
