import { describe, expect, it } from 'vitest';
import { ACCOUNTING_STANDARDS, accountForRole, chartOfAccounts, standardLabels } from './charts';

describe('charts of accounts', () => {
  it.each(ACCOUNTING_STANDARDS)('%s has 28 accounts with distinct codes, cash first', (standard) => {
    const chart = chartOfAccounts(standard);
    expect(chart).toHaveLength(28);
    expect(chart[0].role).toBe('cash');
    expect(chart[27].role).toBe('interest_expense');
    expect(new Set(chart.map((a) => a.code)).size).toBe(28);
  });

  it.each([
    ['PCG', 'vat_collected', '44571', 'TVA collectée', 'VAT collected'],
    ['SYSCOHADA', 'expense_management_fees', '632', 'Honoraires et rémunérations d\u2019intermédiaires', 'Management fees'],
    ['SYSCOHADA', 'owner_drawings', '104', "Compte de l'exploitant", 'Owner drawings'],
    ['IFRS', 'tenant_receivable', '1200', 'Créances locataires', 'Trade receivables \u2014 tenants'],
  ])('%s %s → %s', (standard, role, code, fr, en) => {
    const account = accountForRole(standard, role);
    expect(account.code).toBe(code);
    expect(account.name).toEqual({ fr, en });
  });

  it('derives the flags from the role', () => {
    const chart = chartOfAccounts('SYSCOHADA');
    expect(chart.filter((a) => a.isCash).map((a) => a.role)).toEqual(['cash', 'bank', 'mobile_money']);
    const operating = chart.filter((a) => a.isOperating).map((a) => a.role);
    expect(operating).toContain('bad_debt_expense');
    expect(operating).not.toContain('depreciation_expense');
    expect(operating).not.toContain('interest_expense');
    expect(chart.filter((a) => a.isOperating).every((a) => a.type === 'expense')).toBe(true);
    expect(accountForRole('PCG', 'accumulated_depreciation').type).toBe('asset');
  });

  it.each(['Cash', 'vat', '', 'toString', '__proto__'])('refuses the role %j', (role) => {
    expect(() => accountForRole('IFRS', role)).toThrow(`UNKNOWN_ACCOUNT_ROLE:${role}`);
  });

  it('offers the standards in order', () => {
    expect(standardLabels.map((s) => s.standard)).toEqual(['SYSCOHADA', 'IFRS', 'PCG']);
    expect(standardLabels[2].name.en).toBe('French GAAP (PCG)');
  });
});
