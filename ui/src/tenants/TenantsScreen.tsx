import { useMemo, useState } from 'react';
import { api } from '../lib/api';
import { lastAssessedDueDate } from '../../vodedud-core/tenants/tenantFile';
import type { Property } from '../lib/wire/properties';
import { DraftNotice, useFormDraft } from '../controls/drafts';
import { useApp } from '../controls/context';
import { Card, classes } from '../controls/display';
import { TenantFileView } from './TenantFileView';
import { Icon } from '../controls/icons';
import { useLoader } from '../controls/loader';
import { FormError, Notices, useNotices } from '../controls/notices';
import {
  emptyTenantForm,
  initialLeaseForm,
  isLeaseFormBlank,
  isTenantFormBlank,
  vacantUnits,
  type LeaseForm,
  type TenantForm,
} from './model';
import { Directory } from './Directory';
import { NewLeaseForm } from './NewLeaseForm';
import { LeaseList } from './LeaseList';

type Tab = 'tenants' | 'leases';

export function TenantsScreen() {
  const { t, today, ownerFilter } = useApp();
  const notices = useNotices();
  const [tab, setTab] = useState<Tab>('tenants');
  const [selected, setSelected] = useState<string | null>(null);
  const [leaseFormOpen, setLeaseFormOpen] = useState(false);
  const [leaseForm, setLeaseForm] = useState<LeaseForm>(() => initialLeaseForm(today));
  const [tenantFormOpen, setTenantFormOpen] = useState(false);
  const [tenantForm, setTenantForm] = useState<TenantForm>(emptyTenantForm);
  const tenantDraft = useFormDraft<TenantForm>({
    key: 'tenant:new',
    label: t('tenants.draftLabel'),
    value: tenantForm,
    isBlank: isTenantFormBlank,
    onRestore: (restored) => {
      setTenantForm({ ...emptyTenantForm, ...restored });
      setTenantFormOpen(true);
    },
  });
  const leaseDraft = useFormDraft<LeaseForm>({
    key: 'lease:new',
    label: t('lease.draftLabel'),
    value: leaseForm,
    isBlank: isLeaseFormBlank,
    onRestore: (restored) => {
      setLeaseForm({ ...initialLeaseForm(today), ...restored });
      setLeaseFormOpen(true);
      setSelected(null);
      setTab('leases');
    },
  });
  const tenants = useLoader(() => api.listTenants(), []);
  const leases = useLoader(() => api.listLeases(), []);
  const properties = useLoader(() => api.listProperties(false), []);
  // Read once on opening and once for each reload, beside the tenants and leases it describes.
  // The rents paid in full that today's score assesses come counted, not listed one by one.
  const facts = useLoader(
    () => api.allTenantFacts(ownerFilter || null, lastAssessedDueDate(today)),
    [ownerFilter, today],
  );
  const reloadAll = () => {
    void tenants.reload();
    void leases.reload();
    void properties.reload();
    void facts.reload();
  };
  const tenantList = tenants.data ?? [];
  const units = useMemo(() => vacantUnits(properties.data ?? ([] as Property[])), [properties.data]);
  const allowedLeases = useMemo(() => {
    const all = leases.data ?? [];
    if (!ownerFilter || !facts.data) return all;
    const ids = new Set(facts.data.flatMap((f) => f.leases.map((l) => l.id)));
    return all.filter((l) => ids.has(l.id));
  }, [leases.data, facts.data, ownerFilter]);
  const selectedTenant = selected ? tenantList.find((x) => x.id === selected) : undefined;

  const choose = (next: Tab) => {
    notices.setError(null);
    if (next === 'tenants') {
      setSelected(null);
      notices.setMessage(null);
    }
    setTab(next);
  };
  const resetLeaseForm = () => {
    setLeaseForm(initialLeaseForm(today));
    setLeaseFormOpen(false);
    leaseDraft.forget();
  };

  return (
    <div className="stack tenants-screen">
      <Notices notices={notices} />
      <div className="tabs" role="tablist">
        {(['tenants', 'leases'] as const).map((key) => (
          <button key={key} type="button" role="tab" aria-selected={tab === key} className={classes('tab', tab === key && 'active')} onClick={() => choose(key)}>
            {t(`tenants.tab.${key}`)}
          </button>
        ))}
      </div>
      {(tenants.error || leases.error || properties.error) && <FormError error={tenants.error ?? leases.error ?? properties.error} />}
      {tab === 'tenants' ? (
        selectedTenant ? (
          <TenantFileView
            tenant={selectedTenant}
            onBack={() => setSelected(null)}
            onSaved={reloadAll}
            onNewLease={() => {
              setSelected(null);
              notices.setError(null);
              setLeaseForm({ ...leaseForm, tenantId: selectedTenant.id });
              setLeaseFormOpen(true);
              setTab('leases');
            }}
          />
        ) : (
          <Directory
            tenants={tenantList}
            leases={leases.data ?? []}
            facts={facts.data}
            notices={notices}
            reloadAll={reloadAll}
            onOpen={(id) => {
              setSelected(id);
              document.querySelector('main')?.scrollTo?.(0, 0);
              if (typeof window.scrollTo === 'function') window.scrollTo(0, 0);
            }}
            newTenant={{ open: tenantFormOpen, setOpen: setTenantFormOpen, form: tenantForm, setForm: setTenantForm, draft: tenantDraft }}
          />
        )
      ) : (
        <div className="stack">
          {leaseFormOpen && (
            <Card
              title={t('lease.new')}
              actions={
                <button
                  type="button"
                  className="btn"
                  onClick={() => {
                    resetLeaseForm();
                    notices.setError(null);
                  }}
                >
                  {t('common.cancel')}
                </button>
              }
            >
              <NewLeaseForm
                draftNotice={
                  <DraftNotice
                    draft={leaseDraft}
                    onDiscard={() => {
                      setLeaseForm(initialLeaseForm(today));
                      leaseDraft.forget();
                    }}
                  />
                }
                form={leaseForm}
                setForm={setLeaseForm}
                units={units}
                tenants={tenantList}
                notices={notices}
                onCreated={() => {
                  resetLeaseForm();
                  reloadAll();
                }}
              />
            </Card>
          )}
          <LeaseList
            leases={allowedLeases}
            notices={notices}
            reloadAll={reloadAll}
            formOpen={leaseFormOpen}
            action={
              !leaseFormOpen && (
                <button
                  type="button"
                  className="btn primary"
                  onClick={() => {
                    notices.setError(null);
                    setLeaseFormOpen(true);
                  }}
                >
                  <Icon name="plus" size={15} /> {t('lease.new')}
                </button>
              )
            }
          />
        </div>
      )}
    </div>
  );
}
