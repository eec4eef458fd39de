// Hand-over point for the model store's start: the cached catalogue, the model preferences, the
// allowed models and the catalogue version polling. Until the model store is wired in, each does
// nothing; it registers itself with `setModelStartup`.

export interface ModelStartup {
  loadModels(): Promise<void>;
  loadPreferences(): Promise<void>;
  loadAllowedModels(): Promise<void>;
  startCatalogVersionPolling(): void;
  stopCatalogVersionPolling(): void;
}

const notWired: ModelStartup = {
  loadModels: async () => {},
  loadPreferences: async () => {},
  loadAllowedModels: async () => {},
  startCatalogVersionPolling: () => {},
  stopCatalogVersionPolling: () => {},
};

let current: ModelStartup = notWired;

export function setModelStartup(startup: Partial<ModelStartup> | null): void {
  current = startup ? { ...notWired, ...startup } : notWired;
}

export function modelStartup(): ModelStartup {
  return current;
}
