// Norwegian texts of buying credits, rate limits and the balance banners.

import type { DictionaryTree } from '../textTree';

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
