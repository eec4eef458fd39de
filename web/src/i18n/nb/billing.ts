// Norwegian texts of the payment method and billing cards, buying credits, rate limits and the
// balance banners.

import type { DictionaryTree } from '../textTree';

export const billing: DictionaryTree['billing'] = {
  tabLabel: 'Betalingsmåte',
  title: 'Betalingsmåte',
  intro:
    'Velg hvordan du betaler for AI: forhåndsbetalte Tarvo Credits eller dine egne API-nøkler fra leverandørene.',
  activeChoiceLabel: 'Ditt nåværende valg',
  activeChoiceCredit: 'Tarvo Credits',
  activeChoiceApi: 'Egne API-nøkler',
  switchToApiCta: 'Bytt til egne API-nøkler',
  switchToCreditCta: 'Bytt til Tarvo Credits',
  apiNeedsKeyHint: 'Du trenger minst én aktiv leverandørnøkkel for å chatte med egne nøkler.',
  saveAndContinue: 'Lagre og fortsett',
  howItWorks: 'Slik fungerer det',
  enterpriseDiscountTitle: 'Enterprise-rabatt',
  enterpriseDiscountActive: 'Din rabatt:',
  enterpriseDiscountReason: 'Begrunnelse',
  enterpriseDiscountSetAt: 'Gjelder fra',
  enterpriseDiscountContact: 'Spørsmål om rabatten? Send en e-post til sales@ombrix.no.',
  enterpriseDiscountNone: 'Kontoen din har ingen enterprise-rabatt.',
  enterpriseDiscountAvailable:
    'Team med store volumer kan få rabatt på listeprisene. Send en e-post til sales@ombrix.no.',
  apiCustomerHeader: 'Du bruker dine egne API-nøkler',
  apiCustomerBody:
    'Du betaler leverandørene direkte. Via Tarvo-proxyen trekkes Ombrix’ andel av besparelsen fra de forhåndsbetalte kredittene dine.',
  creditCustomerHeader: 'Du bruker Tarvo Credits',
  creditCustomerBody:
    'Hver melding betales fra den forhåndsbetalte saldoen din: leverandørkostnaden pluss Ombrix’ andel av det QUARN sparer.',
  savingsSplit: 'Fordeling av besparelsen',
  splitDesc:
    'Det QUARN sparer, deles: 60 % blir hos deg og 40 % går til Ombrix. Ingen besparelse, ikke noe gebyr.',
  yourShare: 'Din andel',
  ombrixShare: 'Ombrix’ andel',
  buyCreditsLink: 'Kjøp kreditter på ombrix.no',
  viewUsage: 'Se forbruket',
  settingsUnavailable:
    'Kunne ikke laste inn betalingsinnstillingene dine fra ombrix.no. Viser standardverdier.',
  retryFetch: 'Prøv igjen',
  changePaymentMethod: 'Endre betalingsmåte',
  savePaymentMethod: 'Lagre betalingsmåten',
  paymentMethodSaving: 'Lagrer…',
  paymentMethodSaved: 'Betalingsmåten er lagret',
  paymentMethodError: 'Kunne ikke endre betalingsmåten. Prøv igjen.',
  switchSuccessApi: 'Nå bruker du dine egne API-nøkler.',
  switchSuccessCredit: 'Nå bruker du Tarvo Credits.',
  switchSuccessCreditEmpty: 'Nå bruker du Tarvo Credits, men saldoen din er tom.',
  switchEmptyHint: 'Kjøp kreditter før du sender neste melding.',
  switchNextStepBuyCredits: 'Kjøp kreditter',
  switchNextStepAddKeyHint: 'Legg inn en leverandørnøkkel for å begynne å chatte.',
  switchNextStepGenericHint: 'Alt er klart. Start en samtale.',
  switchNextStepAddKey: 'Legg til API-nøkkel',
  switchNextStepGoChat: 'Gå til chatten',
  cancel: 'Avbryt',
  bonus: {
    creditTitle: 'Velkomstbonus',
    creditBody: 'Gratis kreditter til å komme i gang. De brukes før den betalte saldoen din.',
    apiTitle: 'API-bonus',
    apiBody: 'Dekker Ombrix’ andel av besparelsene dine til den er brukt opp.',
    remainingLabel: 'Igjen',
    consumedLabel: 'Brukt',
    consumedOf: 'av',
    expired: 'Utløpt',
  },
  formula: {
    title: 'Slik regnes besparelsen ut',
    body: 'Et regneeksempel: leverandørens listepris er 1,00, og QUARN sparer 0,80 av den.',
    guidancePriceLabel: 'Listepris',
    costWithTarvoLabel: 'Kostnad med Tarvo',
    grossSavingsLabel: 'Brutto besparelse',
    yourShareLabel: 'Din andel (60 %)',
    ombrixShareLabel: 'Ombrix’ andel (40 %)',
    youSavedLabel: 'Du sparte',
    providerCostLabel: 'Leverandørkostnad',
    chargeLabel: 'Belastning',
    zeroSavingsBanner: 'Ingen besparelse på denne meldingen, så du ble ikke belastet noe gebyr.',
  },
  suspension: {
    newWarnTitle: 'Forfalt betaling',
    newWarnBody:
      'Kontoen din skylder ${amount}. Betal innen {days} dager for å unngå at kontoen sperres.',
    newSuspendedTitle: 'Kontoen er sperret',
    newSuspendedBody:
      'Kontoen din er sperret på grunn av et ubetalt beløp. Betal nå for å fortsette å chatte.',
    estWarnTitle: 'Forfalt betaling',
    estWarnBody:
      'Kontoen din skylder ${amount}. Betal innen {days} dager for å holde kontoen aktiv.',
    estSuspendedTitle: 'Kontoen er sperret',
    estSuspendedBody:
      'Kontoen din er sperret på grunn av et forfalt beløp. Betal nå for å få tilgangen tilbake.',
    estCollectTitle: 'Sendt til inkasso',
    estCollectBody:
      'Det forfalte beløpet ditt er sendt til inkasso. Betal nå for å unngå flere gebyrer.',
    payNow: 'Betal nå',
  },
  autoTopup: {
    title: 'Automatisk påfylling',
    desc: 'Når saldoen din faller under ${trigger}, fylles den automatisk på med ${amount}.',
    enabled: 'På',
    disabled: 'Av',
    triggerLabel: 'Når saldoen er under',
    amountLabel: 'Påfyllingsbeløp',
    toggleOn: 'Slå på',
    toggleOff: 'Slå av',
    saved: 'Automatisk påfylling er lagret',
    error: 'Kunne ikke lagre automatisk påfylling',
    errorNoPriorPurchase: 'Kjøp kreditter én gang før du slår på automatisk påfylling.',
    errorEndpointMissing: 'Automatisk påfylling er ikke tilgjengelig fra serveren ennå.',
    errorAuth: 'Logg inn på nytt for å endre automatisk påfylling.',
    errorNetwork: 'Fikk ikke kontakt med serveren. Sjekk tilkoblingen og prøv igjen.',
  },
  refund: {
    button: 'Be om refusjon',
    eligibleTitle: 'Refusjon tilgjengelig',
    eligibleBody: 'Du kan få refundert kjøpte kreditter du ikke har brukt.',
    confirmTitle: 'Be om refusjon?',
    confirmBody:
      '${amount} blir refundert til den opprinnelige betalingsmåten og trukket fra saldoen din.',
    confirmYes: 'Ja, refunder',
    confirmNo: 'Nei, behold kredittene',
    processing: 'Behandler refusjonen…',
    success: 'Refusjonen er registrert',
    errorExpired: 'Fristen for refusjon har gått ut.',
    errorUsed: 'Dette kjøpet er allerede refundert.',
    error: 'Kunne ikke be om refusjon. Prøv igjen senere.',
  },
};

export const buyCredits: DictionaryTree['buyCredits'] = {
  title: 'Kjøp kreditter',
  subtitleLowBalance: 'Saldoen din begynner å bli lav. Fyll på for å fortsette å chatte.',
  subtitleNeutral: 'Velg et beløp. Du betaler trygt på ombrix.no.',
  selectAmount: 'Velg beløp',
  customLabel: 'Valgfritt beløp (USD)',
  customPlaceholder: 'f.eks. 15',
  minWarn: 'Minste kjøp er ${amount}.',
  maxWarn: 'Største kjøp er ${amount}.',
  nonPositiveWarn: 'Beløpet må være større enn null',
  processing: 'Åpner betalingen…',
  openCheckout: 'Gå til betaling',
  cancel: 'Avbryt',
  error: 'Kunne ikke åpne betalingen. Prøv igjen.',
  loseBonusWarning:
    'Det første kjøpet ditt erstatter den gratis velkomstbonusen: de gjenværende {amount} i bonuskreditter faller bort.',
};

export const rateLimit: DictionaryTree['rateLimit'] = {
  title: 'Grensen for antall kall er nådd',
  body: 'Du har nådd grensen for antall kall i planen din. Prøv igjen om {seconds} s.',
  tierInfo: 'Planen din tillater {limit} forespørsler per minutt.',
  retry: 'Prøv igjen',
};

export const lowBalance: DictionaryTree['lowBalance'] = {
  low: 'Gratiskredittene dine begynner å ta slutt. Fyll på for å fortsette å chatte, eller bytt til din egen API-nøkkel fra en leverandør.',
  critical:
    'Saldoen er kritisk lav. Kjøp mer eller bytt til din egen API-nøkkel før neste melding feiler.',
  empty:
    'Saldoen er tom – chatten er sperret. Kjøp kreditter eller bytt til din egen API-nøkkel for å fortsette.',
  bonusOnlyLow: 'Bare bonuskreditter igjen. Kjøp kreditter, så kan du chatte videre når de er brukt opp.',
  bonusOnlyCritical:
    'Bonuskredittene dine er nesten brukt opp. Kjøp kreditter før neste melding feiler.',
  buy: 'Kjøp kreditter',
  switch: 'Bruk egen nøkkel',
  dismiss: 'Lukk',
};

export const welcome: DictionaryTree['welcome'] = {
  backWithName: 'Velkommen tilbake, {name}',
  back: 'Velkommen tilbake',
  balance: 'Saldo: {amount}',
  dismiss: 'Lukk',
};
