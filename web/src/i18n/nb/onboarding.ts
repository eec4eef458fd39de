// Norwegian texts of sign-in and the get-started step.

import type { DictionaryTree } from '../textTree';

export const onboarding: DictionaryTree['onboarding'] = {
  title: 'Velkommen til Tarvoline',
  subtitle: 'Logg inn med Ombrix-kontoen din for å begynne å chatte og spare tokens.',
  cta: 'Logg inn med Ombrix',
  signingIn: 'Åpner nettleseren…',
  awaitingCallback: 'Venter på at innloggingen skal fullføres…',
  browserHint: 'Et nettleservindu er åpnet. Fullfør innloggingen der, og kom så tilbake hit.',
  cancel: 'Avbryt',
  error: 'Innloggingen mislyktes. Prøv igjen.',
  errorNetwork: 'Fikk ikke kontakt med innloggingsserveren. Sjekk tilkoblingen.',
  errorTimeout: 'Innloggingen tok for lang tid. Prøv igjen.',
  errorState: 'Innloggingen kunne ikke bekreftes. Av sikkerhetshensyn må du prøve igjen.',
  errorCancelled: 'Innloggingen ble avbrutt.',
  errorDbWrite:
    'Kunne ikke lagre økten din på denne maskinen. Sjekk at det er nok diskplass, og prøv igjen.',
  noAccount: 'Har du ikke konto?',
  createAccount: 'Opprett en på ombrix.no',
  customerTypeTitle: 'Hvordan vil du betale?',
  customerTypeSubtitle: 'Du kan når som helst endre dette under Innstillinger → Betalingsmåte.',
  customerTypeApiTitle: 'Egne API-nøkler',
  customerTypeApiBody:
    'Bruk dine egne nøkler fra OpenAI, Anthropic, Google eller Mistral, og betal leverandørene direkte.',
  customerTypeCreditTitle: 'Tarvo Credits',
  customerTypeCreditBody:
    'Forhåndsbetalte kreditter for alle modellene. Du trenger ingen kontoer hos leverandørene.',
  customerTypeContinue: 'Fortsett',
  customerTypeSaving: 'Lagrer…',
  customerTypeError: 'Kunne ikke lagre valget ditt. Prøv igjen.',
  creditBonusBadge: 'Gratis kreditter',
  creditBonusBody: 'Nye kontoer får gratis kreditter til å prøve alle modellene.',
  apiBonusBadge: 'API-bonus',
  apiBonusBody: 'Vi dekker Ombrix’ andel av de første besparelsene dine.',
  howItWorksTitle: 'Slik fungerer det',
  howItWorksBody:
    'QUARN komprimerer samtalene dine før de når modellen. Du beholder 60 % av det som spares, og Ombrix får 40 %. Ingen besparelse, ikke noe gebyr.',
  handoffConfirmTitle: 'Logge inn som {email}?',
  handoffConfirmBody:
    'En innloggingslenke fra nettleseren vil logge Tarvoline inn på denne kontoen. Bekreft bare hvis den er din.',
};

export const getStarted: DictionaryTree['getStarted'] = {
  title: 'Kom i gang',
  subtitle: 'Velg hvordan du vil betale. Du kan bytte når som helst.',
  benefitsHeader: 'Med Ombrix-kontoen din får du',
  benefitDashboard: 'Et dashbord på ombrix.no med forbruk, besparelser og klimatall',
  benefitCredits: 'Forhåndsbetalte kreditter uten månedsavgift',
  benefitByok: 'Mulighet til å bruke dine egne API-nøkler',
  pickPaymentHeader: 'Hvordan vil du betale?',
  payCreditTitle: 'Tarvo Credits',
  payCreditBody: 'En forhåndsbetalt saldo for alle modellene. Fyll på når du trenger det.',
  payCreditBadge: 'Anbefalt',
  payApiTitle: 'Egne API-nøkler',
  payApiBody: 'Bruk dine egne leverandørnøkler og betal leverandørene direkte.',
  continueCta: 'Fortsett',
  continuing: 'Lagrer…',
  openDashboard: 'Åpne dashbordet på ombrix.no',
};
