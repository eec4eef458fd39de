// Norwegian texts of an answer's details: its trust panel, its proxy mode and its costs.

import type { DictionaryTree } from '../textTree';

export const tarvoMode: DictionaryTree['tarvoMode'] = {
  passiveBadge: 'Passiv – ikke noe gebyr',
  passiveBody: 'QUARN kunne ikke spare tokens på dette kallet. Du betalte bare leverandørkostnaden.',
  firstTurnBadge: 'Første tur',
  firstTurnBody:
    'Ingen tidligere kontekst å komprimere ennå – QUARN begynner å spare tokens fra tur 2.',
  passthroughBadge: 'Rett gjennom',
  passthroughBody: 'Dette kallet gikk ikke gjennom QUARN-optimaliseringen.',
  degradedBadge: 'Feil i faktureringssystemet',
  degradedBody:
    'Kostnadsberegningen feilet – denne turen ble ikke fakturert. Den underliggende årsaken er logget på serveren.',
  balanceEstimatedLabel: 'Anslått saldo – venter på synkronisering med serveren',
};

export const costComparison: DictionaryTree['costComparison'] = {
  withTarvo: 'Med Tarvo',
  withoutTarvo: 'Uten Tarvo',
  cost: 'Kostnad',
  heading: 'Kostnadssammenligning',
  disclaimerEstimate:
    'Anslag – input-tokens er tilnærmet, og ingen faktisk QUARN-komprimering er målt.',
  enableProxyHint: 'Slå på Tarvo-proxyen for å se reelle besparelser på hver melding.',
};

export const vrd: DictionaryTree['vrd'] = {
  title: 'Veridane',
  confidence: 'Konfidens',
  sources: 'Kilder',
  process: 'Prosess',
  alignment: 'Samsvar',
  verified: 'Verifisert',
  high: 'Høy tillit',
  medium: 'Middels tillit',
  low: 'Lav tillit',
  clickForDetails: 'Klikk for detaljer om verifiseringen',
  answerFrom: 'Svar fra',
  dataFrom: 'Data hentet fra',
  quarnMemory: 'QUARN-minne',
  matchedOn: 'Traff på',
  modelKnowledge: 'Modellens treningsdata (parametrisk kunnskap)',
  dataMixed: 'Blandet (treningsdata + QUARN-minne)',
  training: 'treningsdata',
  passed: 'Bestått',
  flagged: 'Flagget',
  failed: 'Ikke bestått',
  notEvaluated: 'Ikke vurdert',
  complianceOk: 'OK',
  complianceFailed: 'Ikke i samsvar',
  complianceNotApplicable: 'Ikke relevant',
  sourcesValidated: 'Validert',
  sourcesAvailable: 'Kilder tilgjengelige',
  sourcesUnavailable: 'Ingen kilder tilgjengelige',
  poweredBy: 'Verifisert med VRD-protokollen · © 2026 Ombrix AS',
  noSources: 'Ingen kilder',
  close: 'Lukk',
  sourceRecall: 'Hentet frem fra tur',
  sourcePinnedFact: 'Festet faktum',
  sourceCitation: 'Sitat',
  sourceWeb: 'Nettkilde',
  sourceDocument: 'Dokument',
  checks: 'Kontroller',
  confabulation: 'Konfabulering',
  topicDrift: 'Temaavvik',
  injection: 'Injeksjonskontroll',
  factIntegrity: 'Faktaintegritet',
};
