import { configure } from '@testing-library/dom';

// A busy machine runs these tests too: the waits for a state only bound a hang, so their deadline
// is generous (the library's default is one second).
configure({ asyncUtilTimeout: 30_000 });
