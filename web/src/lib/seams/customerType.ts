// Hand-over point for the switch of the portal's customer type ("api" or "credit"). Until billing
// is wired in, the switch reaches nobody and answers false; billing registers its
// `updateCustomerType` with `setCustomerTypeUpdater`.

export type CustomerType = 'api' | 'credit';

// True when the portal took the new type; never rejects.
export type CustomerTypeUpdater = (type: CustomerType) => Promise<boolean>;

const notWired: CustomerTypeUpdater = async () => false;

let current: CustomerTypeUpdater = notWired;

export function setCustomerTypeUpdater(updater: CustomerTypeUpdater | null): void {
  current = updater ?? notWired;
}

export function updateCustomerType(type: CustomerType): Promise<boolean> {
  return current(type);
}
