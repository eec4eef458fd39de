// English texts of the card that splits a saving into its parts, which the get-started step
// shows as well as the pages of figures.

export const honestSplit = {
  heading: 'The honest split',
  tagline: 'You only pay a fee when QUARN saves you money.',
  body: 'Whatever QUARN saves is split 60/40: you keep 60% of the savings, Ombrix takes 40%.',
  promise1: 'No savings, no fee',
  promise2: 'You always keep 60%',
  firstTurnNote:
    'The first message of a conversation has nothing to compress yet, so it is billed at provider cost only.',
  exampleTitle: 'Example',
  exampleBody:
    'A message costs 1.00 at list price. QUARN saves 0.80, leaving 0.20 in provider cost. You pay 0.52 (0.20 provider cost plus Ombrix’s 0.32 share of the savings) and keep 0.48.',
};
