// The usage report: the period's requests, tokens, spend and savings, and the last 30 days, with
// its PDF.
import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import type { ReportPeriod } from '../lib/reports/reportPdf';
import { useSettingsStore } from '../stores/settingsStore';
import { useCurrency } from '../stores/useCurrency';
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

const PERIOD_KEYS: Readonly<Record<ReportPeriod, string>> = {
  month: 'reports.compliance.thisMonth',
  year: 'reports.compliance.thisYear',
  total: 'reports.compliance.allTime',
};

export function TotalReportView() {
  const { t, language } = useT();
  const { formatCostPrecise } = useCurrency();
  const user = useSettingsStore(useShallow((s) => ({ name: s.userName, email: s.userEmail })));
  const { snapshot, error: loadError } = useSnapshot();
  const [period, setPeriod] = useState<ReportPeriod>('month');
  const writer = useFileWriter();

  if (snapshot === null && loadError === null) return <PageSpinner />;
  const summary = snapshot ? (period === 'month' ? snapshot.billing.month : snapshot.billing.total) : null;
  const numberLocale = language === 'nb' ? 'nb-NO' : 'en-US';
  const count = new Intl.NumberFormat(numberLocale);
  const requests = summary?.requestCount ?? 0;
  const spent = summary?.customerChargeUsd ?? 0;
  const daily = snapshot?.billing.daily30 ?? [];

  const generate = () => {
    if (snapshot === null || summary === null) return;
    void writer.writePdf({
      fileLead: 'totalrapport-',
      action: 'export.pdf.total',
      details: `period=${period}`,
      build: async () => {
        const { builders, fonts } = await pdfKit();
        return builders.buildTotalReportPdf(
          {
            user,
            periodName: t(PERIOD_KEYS[period]),
            requests,
            tokens: summary.tokensUsed,
            spentUsd: spent,
            savingsUsd: summary.customerSavingsUsd,
            savingsPct: summary.savingsPct,
            daily: daily.map((row) => ({
              date: row.date,
              requestCount: row.requestCount,
              tokensUsed: row.tokensUsed,
              spentUsd: row.customerChargeUsd,
              savingsUsd: row.customerSavingsUsd,
            })),
          },
          t,
          { money: formatCostPrecise, numberLocale },
          fonts,
        );
      },
    });
  };

  return (
    <ReportPage
      scope="account"
      title={t('reports.total.viewTitle')}
      description={t('reports.total.description')}
      actions={
        <PeriodPdfActions
          label={t('reports.total.period')}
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
      {summary !== null && (
        <>
          <section>
            <h2 className={sectionTitle}>{t('reports.total.summary')}</h2>
            <div className="grid grid-cols-2 gap-3 md:grid-cols-3">
              <FigureCard label={t('reports.total.totalRequests')} value={count.format(requests)} testId="total-requests" />
              <FigureCard label={t('reports.total.totalTokens')} value={count.format(summary.tokensUsed)} />
              <FigureCard label={t('reports.total.savingsPct')} value={`${summary.savingsPct.toFixed(1)} %`} />
              <FigureCard label={t('reports.total.totalSpent')} value={formatCostPrecise(spent)} />
              <FigureCard label={t('reports.total.totalSavings')} value={formatCostPrecise(summary.customerSavingsUsd)} />
              <FigureCard label={t('reports.total.avgCostPerRequest')} value={formatCostPrecise(requests > 0 ? spent / requests : 0)} />
            </div>
          </section>
          <section>
            <h2 className={sectionTitle}>{t('reports.total.breakdown')}</h2>
            {daily.length === 0 ? (
              <p className={`text-sm ${muted}`}>{t('reports.total.empty')}</p>
            ) : (
              <table className={`${tableCard} w-full text-sm`} data-testid="total-daily">
                <thead>
                  <tr>
                    <th className={`py-1 text-left text-xs font-medium ${muted}`}>{t('reports.total.date')}</th>
                    <th className={`py-1 text-right text-xs font-medium ${muted}`}>{t('reports.total.spent')}</th>
                  </tr>
                </thead>
                <tbody>
                  {daily.map((row) => (
                    <tr key={row.date}>
                      <td className="py-1 font-mono tabular-nums">{row.date}</td>
                      <td className="py-1 text-right font-mono tabular-nums">{formatCostPrecise(row.customerChargeUsd)}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            )}
          </section>
        </>
      )}
    </ReportPage>
  );
}
