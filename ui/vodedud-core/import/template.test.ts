import { describe, expect, it } from 'vitest';
import {
  allowedUnitTypes,
  columnsFor,
  exampleEmailDomains,
  importEntities,
  isRequired,
  propertyCategoryByType,
  propertyTypeOptions,
  unitTypeOptions,
  type ImportEntity,
} from './columns';
import { buildCsvTemplate, buildTemplateModel, exampleRows, matchColumns, pickDataSheet } from './template';
import { normalizeKey } from './text';
import { matchOption } from './values';

describe('column models', () => {
  it('keeps keys unique and synonyms in key form, and lists valid examples', () => {
    for (const entity of importEntities) {
      const columns = columnsFor(entity, true);
      expect(new Set(columns.map((c) => c.key)).size).toBe(columns.length);
      for (const column of columns) {
        for (const alias of column.aliases) expect(normalizeKey(alias)).toBe(alias);
        for (const option of column.options ?? []) for (const alias of option.aliases) expect(normalizeKey(alias)).toBe(alias);
        if (column.options && column.example) expect(matchOption(column.options, column.example)).not.toBeNull();
      }
      for (const row of exampleRows[entity]) {
        for (const key of Object.keys(row)) expect(columns.some((c) => c.key === key)).toBe(true);
      }
    }
  });

  it('keeps the owner column to the manager profile', () => {
    const owner = columnsFor('properties', true).find((c) => c.key === 'owner')!;
    expect(isRequired(owner, true)).toBe(true);
    expect(isRequired(owner, false)).toBe(false);
    expect(columnsFor('properties', false).some((c) => c.key === 'owner')).toBe(false);
    expect(columnsFor('properties', true).length).toBe(columnsFor('properties', false).length + 1);
  });

  it('shares the property and unit types of the screens', () => {
    expect(propertyTypeOptions).toHaveLength(19);
    expect(unitTypeOptions).toHaveLength(12);
    expect(propertyCategoryByType.villa).toBe('single');
    expect(propertyCategoryByType.rental_house).toBe('multi');
    expect(allowedUnitTypes('villa')).toEqual(['villa']);
    expect(allowedUnitTypes('other_single')).toEqual(['other']);
    expect(allowedUnitTypes('office_building')).toEqual(['office', 'shop', 'parking', 'other']);
    expect(allowedUnitTypes('castle')).toHaveLength(12);
  });
});

describe('matchColumns', () => {
  const mapped = (entity: ImportEntity, headers: string[], manager = false) => {
    const mapping = matchColumns(entity, headers, manager);
    return Object.fromEntries(Object.entries(mapping).filter(([, index]) => index !== null));
  };

  it.each<[string, ImportEntity, string[], boolean, Record<string, number>]>([
    ['labels after normalisation', 'tenants', ['NOM', 'Prénom ', 'e-mail'], false, { last_name: 0, first_name: 1, email: 2 }],
    ['synonym and label with a straight apostrophe', 'properties', ['Type', "Type d'unité"], false, { property_type: 0, unit_type: 1 }],
    ['synonyms of the tenant', 'leases', ['tenant'], false, { tenant_last_name: 0 }],
    ['a French synonym of the tenant', 'leases', ['Locataire'], false, { tenant_last_name: 0 }],
    ['no partial matching', 'expenses', ['Montant TTC'], false, {}],
    ['a synonym alone', 'expenses', ['TTC'], false, { amount: 0 }],
    ['owner as a synonym of the name', 'owners', ['owner'], true, { name: 0 }],
    ['owner column outside the manager profile', 'properties', ['Propriétaire'], false, {}],
    ['owner column under the manager profile', 'properties', ['Propriétaire'], true, { owner: 0 }],
    ['the column key itself', 'leases', ['due_day', 'MONTHLY RENT'], false, { due_day: 0, monthly_rent: 1 }],
    // the label "Nom du bien" wins in the first pass, so the synonym "nom" finds nothing left to take
    ['first pass before synonyms', 'properties', ['Nom', 'Nom du bien'], false, { property_name: 1 }],
    ['one file column per field, the first of two', 'tenants', ['Nom', 'Nom', 'Téléphone'], false, { last_name: 0, phone: 2 }],
    ['a twin header is left to a later synonym', 'expenses', ['Moyen', 'Moyen'], false, { paid_with: 0 }],
    ['empty headers never match', 'tenants', ['', '---', 'Prénom'], false, { first_name: 2 }],
    ['English headers', 'history', ['Row type', 'Property name', 'Amount', 'Date'], false,
      { row_type: 0, property_name: 1, amount: 2, date: 3 }],
  ])('%s', (_name, entity, headers, manager, expected) => {
    expect(mapped(entity, headers, manager)).toEqual(expected);
  });

  it('gives every field of the entity a slot', () => {
    const mapping = matchColumns('leases', [], false);
    expect(Object.keys(mapping)).toEqual(columnsFor('leases', false).map((c) => c.key));
    expect(Object.values(mapping).every((index) => index === null)).toBe(true);
  });
});

describe('pickDataSheet', () => {
  it.each([
    [['Instructions', 'Données', 'Exemple'], 1],
    [['Example', 'DATA'], 1],
    [['Exemple', 'Feuil1'], 1],
    [['Instructions'], 0],
    [['Instructions', 'Exemple', 'Example'], 0],
    [['Feuil1', 'Données'], 1],
    [[], 0],
  ])('%j gives %i', (names, index) => {
    expect(pickDataSheet(names)).toBe(index);
  });
});

describe('buildTemplateModel', () => {
  it('writes the properties template in French', () => {
    const model = buildTemplateModel('properties', 'fr', false);
    expect(model.fileName).toBe('quillmere-modele-biens');
    expect(model.data.name).toBe('Données');
    expect(model.instructions.name).toBe('Instructions');
    expect(model.example.name).toBe('Exemple');
    expect(model.data.columns[0]).toEqual({ header: 'Nom du bien', kind: 'text', required: true, width: 15 });
    const type = model.data.columns.find((c) => c.header === 'Type de bien')!;
    expect(type.kind).toBe('text');
    expect(type.list).toHaveLength(19);
    expect(type.list![13]).toBe('Immeuble d’habitation');
    expect(model.data.columns.find((c) => c.header === 'Loyer mensuel')!.kind).toBe('number');
    expect(model.data.columns.find((c) => c.header === 'Date d’acquisition')!.kind).toBe('date');
    expect(model.data.columns.some((c) => 'list' in c && c.header === 'Ville')).toBe(false);
    expect(model.instructions.headers).toEqual(['Colonne', 'Obligatoire', 'Format', 'Exemple', 'Explication']);
    const typeRow = model.instructions.rows.find((row) => row[0] === 'Type de bien')!;
    expect(typeRow[1]).toBe('Non');
    expect(typeRow[2]).toMatch(/^Liste : Appartement, Villa, Maison individuelle, .*, Autre ensemble$/);
    expect(typeRow[3]).toBe('Immeuble d’habitation');
    expect(typeRow[4]).toBe('Par défaut : appartement (une ligne) ou immeuble d’habitation (plusieurs lignes).');
    expect(model.instructions.rows.find((row) => row[0] === 'Ville')!.slice(1)).toEqual(['Oui', 'Texte', 'Cotonou', '']);
    expect(model.example.headers).toEqual(model.data.columns.map((c) => c.header));
    expect(model.example.rows).toHaveLength(2);
    expect(model.example.rows[1]!.slice(0, 3)).toEqual(['EXEMPLE Résidence', '', 'A2']);
  });

  it('writes the properties template in English, owner column under the manager profile', () => {
    const model = buildTemplateModel('properties', 'en', true);
    expect(model.fileName).toBe('quillmere-template-properties');
    expect(model.data.name).toBe('Data');
    expect(model.example.name).toBe('Example');
    expect(model.instructions.headers).toEqual(['Column', 'Required', 'Format', 'Example', 'Explanation']);
    const row = (header: string) => model.instructions.rows.find((r) => r[0] === header)!;
    expect(row('Property type')[3]).toBe('Apartment building');
    expect(row('Acquisition date')[2]).toBe('Date (MM/DD/YYYY or YYYY-MM-DD)');
    expect(row('Acquisition date')[3]).toBe('03/15/2020');
    expect(row('Owner')[1]).toBe('Yes');
    expect(row('Unit type')[2]).toMatch(/^List : Apartment, Studio, /);
    expect(model.data.columns.find((c) => c.header === 'Security deposit')!.width).toBe(20);
    expect(model.example.rows[0]!.slice(0, 5)).toEqual([
      'EXAMPLE Residence', 'EXAMPLE Owner Aïcha', 'Apartment building', 'A1', 'Apartment',
    ]);
  });

  it('keeps every width between 12 and 40', () => {
    const widths = importEntities.flatMap((entity) =>
      ['fr', 'en'].flatMap((locale) => buildTemplateModel(entity, locale, true).data.columns.map((c) => [c.header, c.width] as const)),
    );
    expect(widths).toContainEqual(['Unité', 12]);
    expect(widths).toContainEqual(['Téléphone du contact d’urgence', 34]);
    expect(widths.every(([, width]) => width >= 12 && width <= 40)).toBe(true);
  });

  it.each<[ImportEntity, string, string]>([
    ['owners', 'quillmere-modele-proprietaires', 'quillmere-template-owners'],
    ['tenants', 'quillmere-modele-locataires', 'quillmere-template-tenants'],
    ['leases', 'quillmere-modele-baux', 'quillmere-template-leases'],
    ['history', 'quillmere-modele-historique', 'quillmere-template-history'],
    ['expenses', 'quillmere-modele-depenses', 'quillmere-template-expenses'],
  ])('names the %s templates', (entity, fr, en) => {
    expect(buildTemplateModel(entity, 'fr', true).fileName).toBe(fr);
    expect(buildTemplateModel(entity, 'en', true).fileName).toBe(en);
  });

  it('marks every example row as an example, e-mails under the reserved domains', () => {
    for (const entity of importEntities) {
      for (const locale of ['fr', 'en'] as const) {
        const model = buildTemplateModel(entity, locale, true);
        const columns = columnsFor(entity, true);
        const summary = { owners: 'name', tenants: 'last_name' }[entity as string] ?? 'property_name';
        const at = columns.findIndex((c) => c.key === summary);
        for (const row of model.example.rows) expect(row[at]).toMatch(/^EX[EA]MPLE\b/);
        const emails = [...model.example.rows.flat(), ...model.instructions.rows.map((r) => r[3]!)].filter((cell) => cell.includes('@'));
        for (const address of emails) expect(address.endsWith(`@${exampleEmailDomains[locale]}`)).toBe(true);
      }
    }
  });

  it('writes English example dates month first', () => {
    const model = buildTemplateModel('leases', 'en', false);
    const start = model.example.headers.indexOf('Lease start');
    expect(model.example.rows[0]![start]).toBe('09/01/2026');
    expect(buildTemplateModel('history', 'en', false).example.rows.map((r) => r[7])).toEqual(['07/05/2026', '07/06/2026']);
  });
});

describe('buildCsvTemplate', () => {
  it.each([
    ['fr', '\uFEFFNom du bien;Unité;Date de la dépense;Catégorie;Libellé;Fournisseur;Montant;Moyen de règlement;Référence\r\n'],
    ['en', '\uFEFFProperty name;Unit;Expense date;Category;Description;Vendor;Amount;Paid with;Reference\r\n'],
  ])('writes the header row alone (%s)', (locale, text) => {
    expect(buildCsvTemplate('expenses', locale, false)).toBe(text);
  });
});
