// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { useLoader, type Loader } from './loader';

afterEach(cleanup);

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

test('only the answer of the latest load is kept', async () => {
  const answers = [deferred<string>(), deferred<string>(), deferred<string>()];
  let calls = 0;
  let loader!: Loader<string>;
  function Host() {
    loader = useLoader(() => answers[calls++].promise, []);
    return null;
  }
  render(<Host />);
  expect(loader.loading).toBe(true);
  expect(loader.data).toBeUndefined();
  let second!: Promise<void>;
  act(() => { second = loader.reload(); });
  const latest = calls - 1;
  await act(async () => { answers[0].resolve('first'); await Promise.resolve(); });
  if (latest > 0) {
    expect(loader.data).toBeUndefined();
    expect(loader.loading).toBe(true);
  }
  await act(async () => { answers[latest].resolve('second'); await second; });
  expect(loader.data).toBe('second');
  expect(loader.loading).toBe(false);

  await act(async () => {
    const third = loader.reload();
    answers[calls - 1].reject('NOT_FOUND:property');
    await third;
  });
  expect(loader.error).toBe('NOT_FOUND:property');
  expect(loader.data).toBe('second');
  act(() => loader.setData('set'));
  expect(loader.data).toBe('set');
});

test('a change of dependency loads again', async () => {
  const load = vi.fn(async () => 'x');
  function Host({ dep }: { dep: number }) {
    useLoader(load, [dep]);
    return null;
  }
  const view = render(<Host dep={1} />);
  const before = load.mock.calls.length;
  await act(async () => { view.rerender(<Host dep={2} />); });
  expect(load.mock.calls.length).toBe(before + 1);
});
