// English texts of buying credits, rate limits and the balance banners.

export const buyCredits = {
  title: 'Buy credits',
  subtitleLowBalance: 'Your balance is running low. Top up to keep chatting.',
  subtitleNeutral: 'Choose an amount. You pay securely on ombrix.no.',
  selectAmount: 'Select amount',
  customLabel: 'Custom amount (USD)',
  customPlaceholder: 'e.g. 15',
  minWarn: 'The minimum purchase is ${amount}.',
  maxWarn: 'The maximum purchase is ${amount}.',
  nonPositiveWarn: 'Amount must be greater than zero',
  processing: 'Opening checkout…',
  openCheckout: 'Go to checkout',
  cancel: 'Cancel',
  error: 'Could not open checkout. Please try again.',
  loseBonusWarning:
    'Your first purchase replaces the free signup bonus: the remaining {amount} of bonus credit expires.',
};

export const rateLimit = {
  title: 'Rate limit reached',
  body: 'You hit your tier rate limit. Try again in {seconds}s.',
  tierInfo: 'Your plan allows {limit} requests per minute.',
  retry: 'Try again',
};

export const lowBalance = {
  low: 'Your free credits are running low. Top up to keep chatting, or switch to your own provider API key.',
  critical:
    'Critically low balance. Buy more or switch to your own provider API key before your next message fails.',
  empty:
    'Balance is empty — chat blocked. Buy credits or switch to your own provider API key to continue.',
  bonusOnlyLow: 'Only bonus credits left. Buy credits to keep chatting when they run out.',
  bonusOnlyCritical:
    'Your bonus credits are almost gone. Buy credits before your next message fails.',
  buy: 'Buy credits',
  switch: 'Use own key',
  dismiss: 'Dismiss',
};

export const welcome = {
  backWithName: 'Welcome back, {name}',
  back: 'Welcome back',
  balance: 'Balance: {amount}',
  dismiss: 'Dismiss',
};
