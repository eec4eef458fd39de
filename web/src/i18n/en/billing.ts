// English texts of the payment method and billing cards, buying credits, rate limits and the
// balance banners.

export const billing = {
  tabLabel: 'Payment method',
  title: 'Payment method',
  intro: 'Choose how you pay for AI: prepaid Tarvo Credits or your own provider API keys.',
  activeChoiceLabel: 'Your current choice',
  activeChoiceCredit: 'Tarvo Credits',
  activeChoiceApi: 'Own API keys',
  switchToApiCta: 'Switch to own API keys',
  switchToCreditCta: 'Switch to Tarvo Credits',
  apiNeedsKeyHint: 'You need at least one active provider key to chat with your own keys.',
  saveAndContinue: 'Save and continue',
  howItWorks: 'How it works',
  enterpriseDiscountTitle: 'Enterprise discount',
  enterpriseDiscountActive: 'Your discount:',
  enterpriseDiscountReason: 'Reason',
  enterpriseDiscountSetAt: 'Since',
  enterpriseDiscountContact: 'Questions about your discount? E-mail sales@ombrix.no.',
  enterpriseDiscountNone: 'There is no enterprise discount on your account.',
  enterpriseDiscountAvailable:
    'Teams with high volumes can get a discount on list prices. E-mail sales@ombrix.no.',
  apiCustomerHeader: 'You use your own API keys',
  apiCustomerBody:
    'You pay the providers directly. Through the Tarvo proxy, the Ombrix share of the savings is drawn from your prepaid credits.',
  creditCustomerHeader: 'You use Tarvo Credits',
  creditCustomerBody:
    'Every message is paid from your prepaid balance: the provider cost plus the Ombrix share of what QUARN saves.',
  savingsSplit: 'Savings split',
  splitDesc:
    'Whatever QUARN saves is split: 60% stays with you and 40% goes to Ombrix. No savings, no fee.',
  yourShare: 'Your share',
  ombrixShare: 'Ombrix share',
  buyCreditsLink: 'Buy credits on ombrix.no',
  viewUsage: 'View usage',
  settingsUnavailable: 'Could not load your billing settings from ombrix.no. Showing defaults.',
  retryFetch: 'Try again',
  changePaymentMethod: 'Change payment method',
  savePaymentMethod: 'Save payment method',
  paymentMethodSaving: 'Saving…',
  paymentMethodSaved: 'Payment method saved',
  paymentMethodError: 'Could not change the payment method. Please try again.',
  switchSuccessApi: 'You now use your own API keys.',
  switchSuccessCredit: 'You now use Tarvo Credits.',
  switchSuccessCreditEmpty: 'You now use Tarvo Credits, but your balance is empty.',
  switchEmptyHint: 'Buy credits before you send your next message.',
  switchNextStepBuyCredits: 'Buy credits',
  switchNextStepAddKeyHint: 'Add a provider key to start chatting.',
  switchNextStepGenericHint: 'You are all set. Start a conversation.',
  switchNextStepAddKey: 'Add API key',
  switchNextStepGoChat: 'Go to chat',
  cancel: 'Cancel',
  bonus: {
    creditTitle: 'Signup bonus',
    creditBody: 'Free credits to get you started. They are used before your paid balance.',
    apiTitle: 'API bonus',
    apiBody: 'Covers the Ombrix share of your savings until it is used up.',
    remainingLabel: 'Remaining',
    consumedLabel: 'Used',
    consumedOf: 'of',
    expired: 'Expired',
  },
  formula: {
    title: 'How your savings are calculated',
    body: 'A worked example: the provider’s list price is 1.00, and QUARN saves 0.80 of it.',
    guidancePriceLabel: 'List price',
    costWithTarvoLabel: 'Cost with Tarvo',
    grossSavingsLabel: 'Gross savings',
    yourShareLabel: 'Your share (60%)',
    ombrixShareLabel: 'Ombrix share (40%)',
    youSavedLabel: 'You saved',
    providerCostLabel: 'Provider cost',
    chargeLabel: 'Charge',
    zeroSavingsBanner: 'No savings on this message, so no fee was charged.',
  },
  suspension: {
    newWarnTitle: 'Payment overdue',
    newWarnBody: 'Your account owes ${amount}. Pay within {days} days to avoid suspension.',
    newSuspendedTitle: 'Account suspended',
    newSuspendedBody:
      'Your account is suspended because of an unpaid balance. Pay now to continue chatting.',
    estWarnTitle: 'Payment overdue',
    estWarnBody: 'Your account owes ${amount}. Pay within {days} days to keep your account active.',
    estSuspendedTitle: 'Account suspended',
    estSuspendedBody:
      'Your account is suspended because of an overdue balance. Pay now to restore access.',
    estCollectTitle: 'Sent to debt collection',
    estCollectBody:
      'Your overdue balance has been sent to debt collection. Pay now to avoid further fees.',
    payNow: 'Pay now',
  },
  autoTopup: {
    title: 'Auto top-up',
    desc: 'When your balance drops below ${trigger}, ${amount} is added automatically.',
    enabled: 'On',
    disabled: 'Off',
    triggerLabel: 'When the balance is below',
    amountLabel: 'Top-up amount',
    toggleOn: 'Turn on',
    toggleOff: 'Turn off',
    saved: 'Auto top-up saved',
    error: 'Could not save auto top-up',
    errorNoPriorPurchase: 'Buy credits once before you turn on auto top-up.',
    errorEndpointMissing: 'Auto top-up is not available from the server yet.',
    errorAuth: 'Sign in again to change auto top-up.',
    errorNetwork: 'Could not reach the server. Check your connection and try again.',
  },
  refund: {
    button: 'Request refund',
    eligibleTitle: 'Refund available',
    eligibleBody: 'You can get your unused purchased credits refunded.',
    confirmTitle: 'Request a refund?',
    confirmBody:
      '${amount} will be refunded to your original payment method and removed from your balance.',
    confirmYes: 'Yes, refund',
    confirmNo: 'No, keep credits',
    processing: 'Processing refund…',
    success: 'Refund requested',
    errorExpired: 'The refund period has expired.',
    errorUsed: 'A refund has already been made for this purchase.',
    error: 'Could not request a refund. Please try again later.',
  },
};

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
