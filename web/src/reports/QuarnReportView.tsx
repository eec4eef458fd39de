// The engine savings: compression, recall and return on investment from the local database, with
// its PDF.
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { loadQuarnSavings, netSavedUsd, recallPerTurn } from '../lib/reports/reportFigures';
import { useSettingsStore } from '../stores/settingsStore';
import { useCurrency } from '../stores/useCurrency';
import {
  ActionButton,
  tableCard,
  useLoaded,
  FigureCard,
  muted,
  PageSpinner,
  pdfKit,
  ReportPage,
  sectionTitle,
  StatusBoxes,
  useFileWriter,
} from './reportParts';


// On the page a ratio is a whole percentage from 0 to 99; "—" unless above 0.
export function pagePercent(value: number): string {
  if (!Number.isFinite(value) || value <= 0) return '—';
  const percent = Math.round(value <= 1 ? value * 100 : value);
  return `${Math.min(99, Math.max(0, percent))}%`;
}

export function QuarnReportView() {
  const { t, language } = useT();
  const { formatCostPrecise } = useCurrency();
  const user = useSettingsStore(useShallow((s) => ({ name: s.userName, email: s.userEmail })));
  const loaded = useLoaded(loadQuarnSavings);
  const writer = useFileWriter();

  if (loaded.kind === 'loading') return <PageSpinner />;
  const data = loaded.kind === 'read' ? loaded.value : null;
  const numberLocale = language === 'nb' ? 'nb-NO' : 'en-US';
  const count = new Intl.NumberFormat(numberLocale);

  const generate = () => {
    if (data === null) return;
    void writer.writePdf({
      fileLead: 'quarn-besparelser-',
      action: 'export.pdf.quarn',
      build: async () => {
        const { builders, fonts } = await pdfKit();
        return builders.buildQuarnReportPdf({ user, data }, t, { money: formatCostPrecise, numberLocale }, fonts);
      },
    });
  };

  return (
    <ReportPage
      scope="device"
      title={t('reports.quarn.viewTitle')}
      description={t('reports.quarn.description')}
      actions={
        <ActionButton
          label={t('reports.klima.generatePdf')}
          busyLabel={t('reports.klima.generating')}
          busy={writer.busy}
          disabled={data === null || data.tokensSavedTotal === 0}
          onClick={generate}
        />
      }
    >
      <StatusBoxes
        error={writer.error ?? (loaded.kind === 'failed' ? loaded.error : null)}
        savedPath={writer.savedPath}
        savedLabel={t('reports.klima.savedTo')}
      />
      {data !== null &&
        (data.tokensSavedTotal === 0 ? (
          <p className={`text-sm ${muted}`}>{t('reports.quarn.empty')}</p>
        ) : (
          <>
            <section>
              <h2 className={sectionTitle}>{t('reports.quarn.compressionTitle')}</h2>
              <div className="grid grid-cols-2 gap-3 md:grid-cols-3">
                <FigureCard label={t('reports.quarn.compressionAvg')} value={pagePercent(data.compressionAvg)} testId="quarn-avg" />
                <FigureCard label={t('reports.quarn.compressionBest')} value={pagePercent(data.compressionBest)} />
                <FigureCard label={t('reports.quarn.tokensSavedTotal')} value={count.format(data.tokensSavedTotal)} />
                <FigureCard label={t('reports.quarn.tokensSavedYou')} value={count.format(data.tokensSavedYou)} />
                <FigureCard label={t('reports.quarn.tokensSavedOmbrix')} value={count.format(data.tokensSavedOmbrix)} />
              </div>
            </section>
            <section>
              <h2 className={sectionTitle}>{t('reports.quarn.recallTitle')}</h2>
              <div className="grid grid-cols-2 gap-3">
                <FigureCard label={t('reports.quarn.recallTotal')} value={count.format(data.recallTotal)} />
                <FigureCard label={t('reports.quarn.recallAvgPerTurn')} value={recallPerTurn(data).toFixed(2)} />
              </div>
              {data.topKeywords.length > 0 && (
                <table className={`${tableCard} mt-3 w-full text-sm`}>
                  <thead>
                    <tr>
                      <th className={`py-1 text-left text-xs font-medium ${muted}`}>{t('reports.quarn.recallTopKeywords')}</th>
                      <th className={`py-1 text-right text-xs font-medium ${muted}`}>#</th>
                    </tr>
                  </thead>
                  <tbody>
                    {data.topKeywords.map((k) => (
                      <tr key={k.keyword}>
                        <td className="py-1">{k.keyword}</td>
                        <td className="py-1 text-right font-mono tabular-nums">{count.format(k.count)}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              )}
            </section>
            <section>
              <h2 className={sectionTitle}>{t('reports.quarn.roiTitle')}</h2>
              <div className="grid grid-cols-3 gap-3">
                <FigureCard label={t('reports.quarn.roiBaseline')} value={formatCostPrecise(data.roiBaselineUsd)} />
                <FigureCard label={t('reports.quarn.roiWithTarvo')} value={formatCostPrecise(data.roiWithTarvoUsd)} />
                <FigureCard label={t('reports.quarn.roiSaved')} value={formatCostPrecise(netSavedUsd(data))} tone="success" />
              </div>
            </section>
          </>
        ))}
    </ReportPage>
  );
}
