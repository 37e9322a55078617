// Documents through the real command channel, on a database seeded beforehand: the daily cash
// report into folders that do not exist yet, the owner statement under the manager profile with
// the logo, the signature and the stamp, a payment receipt, and a rent receipt saved twice over
// the same path (a reprint under the same number). Every registered row agrees with its file,
// every PDF passes qpdf, and the owner statement is rendered to a PNG for a look.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { deflateSync } from 'node:zlib';

import { makeInvoke, ok, shotDir, startBridge, test, withBridge } from './harness.mjs';

const DB = 'quillmere.db';
const ORG = { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' };
const TS = "'2026-01-01T00:00:00.000Z'";

async function refused(invoke, name, args, error) {
  const r = await invoke(name, args);
  assert.equal(r.status, 400, `${name} answered ${r.text}`);
  assert.equal(r.text, error, name);
}
const sqlite = (dataDir, sql) => execFileSync('sqlite3', [path.join(dataDir, DB), sql], { encoding: 'utf8' });
function hasTools() {
  try {
    for (const t of [['sqlite3', '-version'], ['qpdf', '--version'], ['pdftoppm', '-v']]) execFileSync(t[0], [t[1]], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

// A PNG of w×h opaque pixels of one colour, made on the spot.
function png(w, h, [r, g, b]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(w, 0);
  header.writeUInt32BE(h, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: w }, () => [r, g, b]).flat())]);
  const raw = Buffer.concat(Array.from({ length: h }, () => row));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0))]);
}

// A paid rent of March 2026 with its payment (receipt number, a prepayment and allocations).
const SEED = `
INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, currency, created_at, updated_at)
  SELECT 'P1', id, 'Villa Sud', 'single', 'apartment', 'Cotonou', 'BJ', 'XOF', ${TS}, ${TS} FROM organizations;
INSERT INTO property_units (id, property_id, label, unit_type, created_at, updated_at) VALUES ('P1-A', 'P1', 'A', 'apartment', ${TS}, ${TS});
INSERT INTO property_ownerships (id, property_id, owner_id, created_at) SELECT 'po-P1', 'P1', id, ${TS} FROM owners WHERE is_self = 1;
INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at)
  SELECT 'T1', id, 'Koffi', 'Awa', ${TS}, ${TS} FROM organizations;
INSERT INTO leases (id, unit_id, tenant_id, starts_on, monthly_rent_minor, charge_tracking_starts_on, created_at, updated_at)
  VALUES ('L1', 'P1-A', 'T1', '2025-01-01', 100000, '2025-01-01', ${TS}, ${TS});
INSERT INTO charges (id, property_id, unit_id, lease_id, category, description, currency, amount_minor, amount_paid_minor,
  due_date, period_start, period_end, status, created_at, updated_at)
  VALUES ('C_RENT', 'P1', 'P1-A', 'L1', 'rent', 'Loyer mars 2026', 'XOF', 100000, 100000, '2026-03-05', '2026-03-01',
  '2026-03-31', 'paid', ${TS}, ${TS});
INSERT INTO payments (id, organization_id, property_id, unit_id, lease_id, tenant_id, method, currency, amount_minor,
  prepayment_minor, received_on, receipt_number, idempotency_key, status, created_at)
  SELECT 'PAY1', id, 'P1', 'P1-A', 'L1', 'T1', 'cash', 'XOF', 120000, 20000, '2026-03-10', 'REC-2026-000001', 'k-PAY1',
  'confirmed', ${TS} FROM organizations;
INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at) VALUES ('PAY1', 'C_RENT', 100000, ${TS});`;

function model(kind, extra = {}) {
  return {
    kind, locale: 'fr', paper: 'a4', title: 'Document', numberLabel: 'N°', issuedOn: '2026-03-10', issuedOnLabel: 'Fait le',
    issuer: { name: 'Agence Sud', lines: ['Cotonou, Bénin'] },
    sections: [
      { type: 'party', label: 'Locataire', lines: ['Awa Koffi', 'Villa Sud · A'] },
      { type: 'table', table: { columns: [{ label: 'Libellé', align: 'left', width: 70 }, { label: 'Montant', align: 'right', width: 30 }],
        rows: [['Loyer mars 2026', '100 000 F CFA']], totalRow: ['Total', '100 000 F CFA'] } },
      { type: 'amount', label: 'Montant', value: '100 000 F CFA', words: 'cent mille francs CFA' },
      { type: 'signature', label: 'Le gérant' },
    ],
    watermark: null, footer: 'Quillmere', verification: { amountMinor: 100000, currency: 'XOF' }, ...extra,
  };
}

const digest = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');
function qpdfCheck(file) {
  execFileSync('qpdf', ['--check', file], { stdio: 'pipe' });  // throws on a damaged file
}
// The row and the file on disk agree.
function sameAsFile(doc) {
  assert.equal(doc.sha256, digest(doc.filePath), doc.filePath);
  assert.equal(doc.bytes, readFileSync(doc.filePath).length, doc.filePath);
}

test('documents of a seeded database: cash report, owner statement, receipts and a reprint', async ({ page, skip }) => {
  if (!hasTools()) skip('sqlite3, qpdf or pdftoppm is not installed');
  // A migrated database with an organization, then seeded.
  const template = mkdtempSync(path.join(tmpdir(), 'quillmere-e2e-documents-'));
  const outside = mkdtempSync(path.join(tmpdir(), 'quillmere-e2e-documents-out-'));
  try {
    const first = startBridge(null, { dataDir: template });
    try {
      await page.goto((await first.ready).baseUrl);
      await ok(makeInvoke(page), 'save_organization', { input: ORG });
    } finally {
      await first.stop();
    }
    await withBridge((dir) => {
      for (const f of [DB, `${DB}-wal`]) if (existsSync(path.join(template, f))) copyFileSync(path.join(template, f), path.join(dir, f));
      sqlite(dir, SEED);
    }, async (baseUrl, dataDir) => {
      await page.goto(baseUrl);
      const invoke = makeInvoke(page);
      const images = [['logo', [30, 90, 160]], ['signature', [20, 20, 20]], ['stamp', [190, 40, 40]]];
      for (const [kind, colour] of images) {
        const source = path.join(outside, `${kind}.png`);
        writeFileSync(source, png(kind === 'logo' ? 60 : 80, 40, colour));
        await ok(invoke, 'set_organization_image', { kind, sourcePath: source });
      }

      // The daily cash report, into folders that do not exist yet.
      const cash = path.join(outside, 'rapports', '2026', 'mars', 'point-de-caisse-2026-03-10.pdf');
      assert.equal(await ok(invoke, 'export_cash_point_pdf', { model: model('cash_point', { title: 'Point de caisse' }), targetPath: cash }), cash);
      qpdfCheck(cash);

      // The owner statement asks for the manager profile.
      const statement = path.join(outside, 'compte-rendu.pdf');
      const statementArgs = { model: model('owner_statement', { title: 'Compte rendu de gestion' }), targetPath: statement };
      await refused(invoke, 'export_owner_statement_pdf', statementArgs, 'INVARIANT:PROFILE_MANAGER_REQUIRED');
      assert.ok(!existsSync(statement));
      await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'manager' } });
      assert.equal(await ok(invoke, 'export_owner_statement_pdf', statementArgs), statement);
      qpdfCheck(statement);
      // The cash report draws the logo only; the statement all three images.
      const imageCount = (file) => execFileSync('pdfimages', ['-list', file], { encoding: 'utf8' })
        .split('\n').filter((l) => / image /.test(l)).length;
      assert.equal(imageCount(cash), 1);
      assert.equal(imageCount(statement), 3);

      // A payment receipt.
      const receipt = await ok(invoke, 'export_document_pdf', { input: {
        model: model('payment_receipt', { title: 'Reçu de paiement', number: 'REC-2026-000001',
          verification: { amountMinor: 120000, currency: 'XOF' } }),
        targetPath: path.join(outside, 'recus', 'recu-REC-2026-000001.pdf'), paymentId: 'PAY1' } });
      assert.equal(receipt.number, 'REC-2026-000001');
      assert.equal(receipt.reprint, false);
      sameAsFile(receipt);
      qpdfCheck(receipt.filePath);

      // A rent receipt, then reprinted over its own path under the same number.
      assert.equal(await ok(invoke, 'peek_rent_receipt_number', { chargeId: 'C_RENT' }), 'QUI-2026-000001');
      const rentInput = { model: model('rent_receipt', { title: 'Quittance {{number}}' }),
        targetPath: path.join(outside, 'quittances', 'quittance-mars-2026.pdf'), chargeId: 'C_RENT' };
      const rent = await ok(invoke, 'export_document_pdf', { input: rentInput });
      assert.equal(rent.number, 'QUI-2026-000001');
      assert.equal(rent.label, 'Quittance QUI-2026-000001 N° QUI-2026-000001');
      assert.equal(rent.reprint, false);
      sameAsFile(rent);
      const again = await ok(invoke, 'export_document_pdf', { input: rentInput });
      assert.equal(again.number, 'QUI-2026-000001');
      assert.equal(again.reprint, true);
      assert.equal(again.filePath, rent.filePath);
      sameAsFile(again);
      qpdfCheck(again.filePath);
      assert.deepEqual(readdirSync(path.dirname(rent.filePath)), ['quittance-mars-2026.pdf']);
      assert.equal(await ok(invoke, 'peek_rent_receipt_number', { chargeId: 'C_RENT' }), 'QUI-2026-000001');

      // The register: the three receipts, newest first, each agreeing with the file now on disk
      // (the reprint wrote the same bytes as the first rent receipt).
      const listed = await ok(invoke, 'list_documents', {});
      assert.deepEqual(listed.map((d) => d.id).sort(), [receipt.id, rent.id, again.id].sort());
      for (const d of listed) {
        assert.equal(d.reprint, false);
        sameAsFile(d);
      }
      assert.deepEqual((await ok(invoke, 'list_documents', { filter: { chargeId: 'C_RENT' } })).length, 2);
      const events = await ok(invoke, 'list_audit_events', { filter: { entityType: 'document' } });
      assert.deepEqual(events.events.map((e) => e.action).sort(),
        ['cash_point_exported', 'generated', 'generated', 'owner_statement_exported', 'reprinted']);
      assert.equal(Number(sqlite(dataDir, "SELECT value FROM counters WHERE name = 'rent_receipt_number'").trim()), 1);

      // The statement with its three images, for a look.
      mkdirSync(shotDir, { recursive: true });
      const png1 = path.join(shotDir, 'documents-owner-statement');
      execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', '-singlefile', statement, png1]);
      assert.ok(existsSync(`${png1}.png`));
      console.log(`  rendered ${png1}.png`);
    });
  } finally {
    rmSync(template, { recursive: true, force: true });
    rmSync(outside, { recursive: true, force: true });
  }
});
