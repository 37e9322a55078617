export * from './text';
export * from './values';
export * from './phone';
export * from './issues';
export * from './columns';
export * from './rowReader';
export * from './template';
