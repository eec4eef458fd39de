// Norwegian texts of the card that splits a saving into its parts, which the get-started step
// shows as well as the pages of figures.

import type { DictionaryTree } from '../textTree';

export const honestSplit: DictionaryTree['honestSplit'] = {
  heading: 'Den ærlige fordelingen',
  tagline: 'Du betaler bare gebyr når QUARN sparer deg penger.',
  body: 'Det QUARN sparer, deles 60/40: du beholder 60 % av besparelsen, og Ombrix får 40 %.',
  promise1: 'Ingen besparelse, ikke noe gebyr',
  promise2: 'Du beholder alltid 60 %',
  firstTurnNote:
    'Den første meldingen i en samtale har ingenting å komprimere ennå, så den faktureres bare til leverandørens pris.',
  exampleTitle: 'Eksempel',
  exampleBody:
    'En melding koster 1,00 i listepris. QUARN sparer 0,80, så leverandørkostnaden blir 0,20. Du betaler 0,52 (0,20 til leverandøren pluss Ombrix’ andel av besparelsen på 0,32) og beholder 0,48.',
};
