import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/app.css';
import { App } from './app/App';
import { setRentSynchronizer } from './app/rent';
import { syncRent, type SyncLease } from './charges/rentSync';

setRentSynchronizer((today, standard, locale, leases) =>
  syncRent({ today, standard, locale, leases: leases as SyncLease[] | undefined }),
);

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
