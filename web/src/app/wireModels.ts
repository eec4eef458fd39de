// Hands the model store's start to the start-up chain and the application root: the cached and
// fresh catalogue, the model preferences, the allowed models, and the catalogue polling.
import { startCatalogVersionPolling, stopCatalogVersionPolling } from '../lib/catalogVersionPoller';
import { setModelStartup } from '../lib/seams/modelStore';
import { useModelStore } from '../stores/modelStore';

export function wireModels(): void {
  setModelStartup({
    loadModels: () => useModelStore.getState().loadModels(),
    loadPreferences: () => useModelStore.getState().loadPreferences(),
    loadAllowedModels: () => useModelStore.getState().loadAllowedModels(),
    startCatalogVersionPolling,
    stopCatalogVersionPolling,
  });
}
