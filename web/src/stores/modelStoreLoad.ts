// The model store (the catalogue, the allowed models, the preferences) as a module of its own: the
// window starts loading it at once and fills it in the background, the pages that show models
// import it with themselves, and the account and billing changes that reload it await this load.
import { loadOnce } from '../lib/loadOnce';

export const loadModelStore = loadOnce(() => import('./modelStore'));
