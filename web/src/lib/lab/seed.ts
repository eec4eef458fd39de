// Writes the lab's test definitions at every start of the database, after the help content.
import type { DbHandle } from '../persistence/db';
import { SEEDED_DEFINITIONS } from './definitionRows';

// Disables every legacy script definition, then writes the nine seeded rows (replacing rows with
// the same ids, enabled). Rows with other ids stay as they are.
export async function seedLabTestDefinitions(db: DbHandle): Promise<void> {
  await db.execute("UPDATE lab_test_definitions SET enabled = 0 WHERE runner = 'node-script'");
  for (const d of SEEDED_DEFINITIONS) {
    await db.execute(
      `INSERT OR REPLACE INTO lab_test_definitions (id, sort_order, category, runner, host_command,
         script_path_key, duration_estimate, icon, name_en, name_nb, summary_en, summary_nb,
         details_en, details_nb, what_it_measures_en, what_it_measures_nb, prerequisites_en,
         prerequisites_nb, enabled)
       VALUES ($1, $2, $3, $4, '', '', $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, 1)`,
      [
        d.id,
        d.sortOrder,
        d.category,
        d.runner,
        d.durationEstimate,
        d.icon,
        d.nameEn,
        d.nameNb,
        d.summaryEn,
        d.summaryNb,
        d.detailsEn,
        d.detailsNb,
        d.measuresEn,
        d.measuresNb,
        d.prerequisitesEn,
        d.prerequisitesNb,
      ],
    );
  }
}
