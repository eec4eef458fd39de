// The debug panel's mirror dump: what the portal holds for the user (the profile, this month's
// usage by day) beside the dashboard's snapshot as the interface holds it, and the figures as the
// dashboard shows them, with a control value for the savings percent computed here. Norwegian,
// for the maker's support.
import type { UserProfile } from './account';
import type { BillingHistory, DashboardSnapshot } from '../usage/dashboardSnapshot';

export interface MirrorDumpInput {
  generatedAt: Date;
  from: string;
  to: string;
  profile: UserProfile | null;
  history: BillingHistory | null;
  snapshot: DashboardSnapshot;
}

const json = (value: unknown) => JSON.stringify(value, null, 2);

// Gross savings ÷ (customer charge + gross savings) × 100, whole; 0 when nothing was charged or saved.
export function controlSavingsPct(grossSavingsUsd: number, customerChargeUsd: number): number {
  const sum = customerChargeUsd + grossSavingsUsd;
  return sum === 0 ? 0 : Math.round((grossSavingsUsd / sum) * 100);
}

export function formatMirrorDump({ generatedAt, from, to, profile, history, snapshot }: MirrorDumpInput): string {
  const month = snapshot.billing.month;
  const today = snapshot.billing.today;
  const env = snapshot.environment;
  const lines = [
    `=== Speil av serverdata ${generatedAt.toISOString()} · periode ${from} – ${to} ===`,
    '',
    '--- Profil (/api/me) ---',
    profile === null ? '(null)' : json(profile),
    '',
    '--- Forbruk denne måneden (/api/usage/history, per dag) ---',
  ];
  if (history === null) {
    lines.push('Endepunktet svarte ikke.');
  } else {
    lines.push(
      `Oppføringer: ${history.entries.length} · perioder: ${history.periods?.length ?? 0}`,
      json(history.summary),
    );
  }
  lines.push(
    '',
    '--- Dashbord-øyeblikksbilde (slik appen holder det) ---',
    `Plan: ${snapshot.plan === null ? '(ingen)' : `${snapshot.plan.planName} (${snapshot.plan.planCode})`}`,
    `Ansatte: ${snapshot.employees === null ? '(ukjent)' : snapshot.employees.length}`,
    `API-nøkler: ${snapshot.apiKeyCount === null ? '(ukjent)' : snapshot.apiKeyCount}`,
    'Denne måneden:',
    json(month),
    'I dag:',
    json(today),
    'Miljøtall:',
    json(env),
    '',
    '--- Tallene slik dashbordet viser dem ---',
    `Portalens totale sparing: ${history?.summary.totalSavingsPct ?? 0} %`,
    `Kontrollverdi (brutto sparing ÷ (kostnad + brutto sparing)): ${controlSavingsPct(month.grossSavingsUsd, month.customerChargeUsd)} %`,
    `Sparing vist på hovedkortet: ${month.savingsPct} %`,
    `Tokens denne måneden: ${month.tokensUsed}`,
    `Sparing denne måneden: ${month.customerSavingsUsd.toFixed(6)} USD`,
    `Kostnad denne måneden: ${month.customerChargeUsd.toFixed(6)} USD`,
    `Energi: ${env.energyKwh} kWh`,
    `CO2: ${env.co2Kg} kg`,
    `Vann: ${env.waterLiters} liter`,
    `GPU-timer: ${env.gpuHours}`,
    `Datasenterareal: ${env.datacenterAreaM2} m²`,
  );
  return lines.join('\n');
}
