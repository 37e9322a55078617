import { useCallback, useEffect, useRef, useState, type DependencyList } from 'react';
import { errorText } from '../lib/api';

export interface Loader<T> {
  data: T | undefined;
  error: string | null;
  loading: boolean;
  reload: () => Promise<void>;
  setData: (data: T | undefined) => void;
}

/**
 * Runs `load` when the screen is shown and whenever a dependency changes. Only the answer of
 * the latest load is kept: an earlier load that answers late changes nothing.
 */
export function useLoader<T>(load: () => Promise<T>, dependencies: DependencyList = []): Loader<T> {
  const [data, setData] = useState<T | undefined>(undefined);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const counter = useRef(0);
  const loadRef = useRef(load);
  loadRef.current = load;

  const reload = useCallback(async () => {
    const ticket = ++counter.current;
    setLoading(true);
    try {
      const answer = await loadRef.current();
      if (ticket === counter.current) {
        setData(answer);
        setError(null);
      }
    } catch (rejection) {
      if (ticket === counter.current) setError(errorText(rejection));
    } finally {
      if (ticket === counter.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    void reload();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, dependencies);

  // A load still running when the screen goes away must not touch its state.
  useEffect(() => () => { counter.current++; }, []);

  return { data, error, loading, reload, setData };
}
