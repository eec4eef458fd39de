// The climate report: the period's tokens and requests, the five environment figures and the
// method, with its PDF.
import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import type { EnvironmentFigures } from '../lib/usage/dashboardSnapshot';
import { scaleUnit, type BaseUnit } from '../lib/format/figureFormat';
import type { ReportPeriod } from '../lib/reports/reportPdf';
import { useSettingsStore } from '../stores/settingsStore';
import {
  tableCard,
  FigureCard,
  muted,
  PageSpinner,
  pdfKit,
  PeriodPdfActions,
  ReportPage,
  sectionTitle,
  StatusBoxes,
  useFileWriter,
  useSnapshot,
} from './reportParts';

const ROWS: readonly [string, keyof EnvironmentFigures, BaseUnit][] = [
  ['reports.klima.energy', 'energyKwh', 'kWh'],
  ['reports.klima.co2', 'co2Kg', 'kg'],
  ['reports.klima.water', 'waterLiters', 'L'],
  ['reports.klima.gpu', 'gpuHours', 'h'],
  ['reports.klima.area', 'datacenterAreaM2', 'm²'],
];

const PERIOD_KEYS: Readonly<Record<ReportPeriod, string>> = {
  month: 'reports.klima.thisMonth',
  year: 'reports.klima.thisYear',
  total: 'reports.klima.allTime',
};

export function ClimateReportView() {
  const { t } = useT();
  const user = useSettingsStore(useShallow((s) => ({ name: s.userName, email: s.userEmail })));
  const { snapshot, error: loadError } = useSnapshot();
  const [period, setPeriod] = useState<ReportPeriod>('month');
  const writer = useFileWriter();

  if (snapshot === null && loadError === null) return <PageSpinner />;
  const summary = snapshot ? (period === 'month' ? snapshot.billing.month : snapshot.billing.total) : null;
  const nb = new Intl.NumberFormat('nb-NO');

  const generate = () => {
    if (snapshot === null || summary === null) return;
    void writer.writePdf({
      fileLead: 'klimarapport-',
      action: 'export.pdf.klima',
      details: `period=${period}`,
      build: async () => {
        const { builders, fonts } = await pdfKit();
        return builders.buildClimateReportPdf(
          {
            user,
            periodName: t(PERIOD_KEYS[period]),
            summary: { tokensUsed: summary.tokensUsed, requestCount: summary.requestCount },
            environment: snapshot.environment,
          },
          t,
          fonts,
        );
      },
    });
  };

  return (
    <ReportPage
      scope="account"
      title={t('reports.klima.viewTitle')}
      description={t('reports.klima.description')}
      actions={
        <PeriodPdfActions
          label={t('reports.klima.period')}
          periodKeys={PERIOD_KEYS}
          period={period}
          onPeriod={setPeriod}
          writer={writer}
          disabled={snapshot === null}
          onGenerate={generate}
        />
      }
    >
      <StatusBoxes error={writer.error ?? loadError} savedPath={writer.savedPath} savedLabel={t('reports.klima.savedTo')} />
      {summary !== null && snapshot !== null && (
        <>
          <section>
            <h2 className={sectionTitle}>{t('reports.klima.summary')}</h2>
            <div className="grid grid-cols-2 gap-3">
              <FigureCard label={t('reports.klima.tokensUsed')} value={nb.format(summary.tokensUsed)} testId="climate-tokens" />
              <FigureCard label={t('reports.klima.requestCount')} value={nb.format(summary.requestCount)} testId="climate-requests" />
            </div>
          </section>
          <section>
            <h2 className={sectionTitle}>{t('reports.klima.breakdown')}</h2>
            <table className={`${tableCard} w-full text-sm`} data-testid="climate-breakdown">
              <tbody>
                {ROWS.map(([key, field, unit]) => {
                  const scaled = scaleUnit(snapshot.environment[field], unit);
                  return (
                    <tr key={field}>
                      <td className="py-1.5">{t(key)}</td>
                      <td className="py-1.5 text-right font-mono tabular-nums">
                        <span className="font-semibold">{scaled.value}</span> <span className={muted}>{scaled.unit}</span>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </section>
          <section>
            <h2 className={sectionTitle}>{t('reports.klima.methodology')}</h2>
            <p className={`whitespace-pre-line text-sm ${muted}`}>{t('reports.klima.methodologyText')}</p>
          </section>
        </>
      )}
    </ReportPage>
  );
}
