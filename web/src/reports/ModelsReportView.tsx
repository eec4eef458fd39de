// The model distribution: the user's answers per model from the local database, with its PDF.
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { loadModelUsage } from '../lib/reports/reportFigures';
import { useSettingsStore } from '../stores/settingsStore';
import { useCurrency } from '../stores/useCurrency';
import {
  ActionButton,
  tableCard,
  useLoaded,
  muted,
  PageSpinner,
  pdfKit,
  ReportPage,
  StatusBoxes,
  useFileWriter,
} from './reportParts';


export function ModelsReportView() {
  const { t, language } = useT();
  const { formatCostPrecise } = useCurrency();
  const user = useSettingsStore(useShallow((s) => ({ name: s.userName, email: s.userEmail })));
  const loaded = useLoaded(loadModelUsage);
  const writer = useFileWriter();

  if (loaded.kind === 'loading') return <PageSpinner />;
  const rows = loaded.kind === 'read' ? loaded.value : [];
  const numberLocale = language === 'nb' ? 'nb-NO' : 'en-US';
  const count = new Intl.NumberFormat(numberLocale);
  const th = `px-2 py-1.5 text-xs font-medium ${muted}`;

  const generate = () =>
    void writer.writePdf({
      fileLead: 'modellfordeling-',
      action: 'export.pdf.models',
      details: `rows=${rows.length}`,
      build: async () => {
        const { builders, fonts } = await pdfKit();
        return builders.buildModelsReportPdf({ user, rows }, t, { money: formatCostPrecise, numberLocale }, fonts);
      },
    });

  return (
    <ReportPage
      scope="device"
      title={t('reports.models.viewTitle')}
      description={t('reports.models.intro')}
      actions={
        <ActionButton
          label={t('reports.klima.generatePdf')}
          busyLabel={t('reports.klima.generating')}
          busy={writer.busy}
          disabled={rows.length === 0}
          onClick={generate}
        />
      }
    >
      <StatusBoxes
        error={writer.error ?? (loaded.kind === 'failed' ? loaded.error : null)}
        savedPath={writer.savedPath}
        savedLabel={t('reports.klima.savedTo')}
      />
      {loaded.kind === 'read' &&
        (rows.length === 0 ? (
          <p className={`text-sm ${muted}`}>{t('reports.models.empty')}</p>
        ) : (
          <table className={`${tableCard} w-full text-sm`} data-testid="models-table">
            <thead>
              <tr>
                <th className={`${th} text-left`}>{t('reports.models.modelHeader')}</th>
                <th className={`${th} text-left`}>{t('reports.models.providerHeader')}</th>
                <th className={`${th} text-right`}>{t('reports.models.requestCountHeader')}</th>
                <th className={`${th} text-right`}>{t('reports.models.tokensHeader')}</th>
                <th className={`${th} text-right`}>{t('reports.models.costHeader')}</th>
                <th className={`${th} text-right`}>{t('reports.models.savingsHeader')}</th>
                <th className={`${th} text-right`}>{t('reports.models.sharePctHeader')}</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((row) => (
                <tr key={row.model}>
                  <td className="px-2 py-1.5">{row.model}</td>
                  <td className="px-2 py-1.5">{row.provider}</td>
                  <td className="px-2 py-1.5 text-right font-mono tabular-nums">{count.format(row.requestCount)}</td>
                  <td className="px-2 py-1.5 text-right font-mono tabular-nums">{count.format(row.tokensUsed)}</td>
                  <td className="px-2 py-1.5 text-right font-mono tabular-nums">{formatCostPrecise(row.spentUsd)}</td>
                  <td className="px-2 py-1.5 text-right font-mono tabular-nums text-tarvo-success">{formatCostPrecise(row.savingsUsd)}</td>
                  <td className="px-2 py-1.5 text-right font-mono tabular-nums">{`${row.sharePct.toFixed(1)} %`}</td>
                </tr>
              ))}
            </tbody>
          </table>
        ))}
    </ReportPage>
  );
}
