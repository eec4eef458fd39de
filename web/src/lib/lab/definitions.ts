// The lab's test definitions (`lab_test_definitions`) in the interface language, for the lab page.
import { getDb } from '../persistence/db';

export interface LabTestDefinition {
  id: string;
  sortOrder: number;
  category: string;
  runner: string;
  hostCommand: string;
  scriptPathKey: string;
  durationEstimate: string;
  icon: string;
  name: string;
  summary: string;
  details: string;
  whatItMeasures: string;
  prerequisites: string;
  enabled: boolean;
}

interface DefinitionRow {
  id: string;
  sort_order: number | null;
  category: string;
  runner: string;
  host_command: string | null;
  script_path_key: string | null;
  duration_estimate: string | null;
  icon: string | null;
  name: string;
  summary: string;
  details: string;
  what_it_measures: string | null;
  prerequisites: string | null;
  enabled: number | null;
}

// The enabled definitions, lowest sort order first (ties by id), with the Norwegian texts for "nb".
export async function getLabTests(language: string): Promise<LabTestDefinition[]> {
  const lang = language === 'nb' ? 'nb' : 'en';
  const db = await getDb();
  const rows = await db.select<DefinitionRow[]>(
    `SELECT id, sort_order, category, runner, host_command, script_path_key, duration_estimate, icon,
       name_${lang} AS name, summary_${lang} AS summary, details_${lang} AS details,
       what_it_measures_${lang} AS what_it_measures, prerequisites_${lang} AS prerequisites, enabled
     FROM lab_test_definitions WHERE enabled = 1 ORDER BY sort_order ASC, id ASC`,
  );
  return rows.map((row) => ({
    id: row.id,
    sortOrder: row.sort_order ?? 0,
    category: row.category,
    runner: row.runner,
    hostCommand: row.host_command ?? '',
    scriptPathKey: row.script_path_key ?? '',
    durationEstimate: row.duration_estimate ?? '',
    icon: row.icon ?? 'flask-conical',
    name: row.name,
    summary: row.summary,
    details: row.details,
    whatItMeasures: row.what_it_measures ?? '',
    prerequisites: row.prerequisites ?? '',
    enabled: row.enabled === 1,
  }));
}
