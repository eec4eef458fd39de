// Vanlige spørsmål på norsk bokmål.
import type { FaqTexts } from './articleSlots';

export const FAQ_NB: FaqTexts = [
  {
    question: 'Blir dataene mine sendt til Ombrix sine servere?',
    answer:
      'Meldinger du sender gjennom Ombrix-proxyen, går via serverne der på vei til modelleverandøren, og samtalehistorikken synkroniseres med kontoen din. Kunnskapsdokumentene blir på denne maskinen; bare festet tekst sendes med meldingene. Revisjonsloggen forlater aldri maskinen.',
  },
  {
    question: 'Kan jeg bruke TVQ uten internett?',
    answer:
      'Ikke til å chatte, for alle svar kommer fra en modell på nettet. Uten nett kan du fortsatt lese samtalene, kunnskapsdokumentene og denne håndboken. Endringer i historikken venter i en lokal kø og sendes når du er på nett igjen.',
  },
  {
    question: 'Hvordan får jeg flere kreditter?',
    answer:
      'Klikk på saldoen i tittellinjen eller trykk «Kjøp kreditter». Betalingen åpnes på ombrix.no i nettleseren. Når den er fullført, dukker den nye saldoen opp i løpet av kort tid, og oppdateringsknappen ved siden av saldoen henter den med en gang.',
  },
  {
    question: 'Hva skjer når kredittene er brukt opp?',
    answer:
      'Et banner varsler deg når saldoen begynner å bli lav. Står den på null, stopper chatten gjennom proxyen til du kjøper kreditter eller bytter til din egen API-nøkkel. Ingenting går tapt: samtalene og dokumentene dine blir liggende.',
  },
  {
    question: 'Er API-nøklene mine trygt lagret?',
    answer:
      'Ja. Nøkler og innloggingstokener ligger i skrivebordets nøkkelring via Secret Service, aldri i programmets database eller som ren tekst. Verdier som er for lange for én oppføring, krypteres med AES-GCM under en nøkkel som selv blir i nøkkelringen.',
  },
  {
    question: 'Kan jeg eksportere samtalene mine?',
    answer:
      'Ja. Høyreklikk på en samtale i listen og velg Eksporter, så lagres den som en JSON-fil med alle meldingene der du ønsker. Rapporter kan lagres som PDF, og hver eksport føres i den lokale revisjonsloggen din.',
  },
  {
    question: 'Hvordan oppdaterer jeg TVQ til en ny versjon?',
    answer:
      'Programmet ser etter ny versjon når det starter og hvert 30. minutt. Et banner tilbyr nedlasting, og filen kontrolleres mot den publiserte SHA-256-summen før den beholdes. Trykk «Start på nytt nå», eller la den installeres ved neste oppstart.',
  },
  {
    question: 'Hva er forskjellen på QUARN og en vanlig API-proxy?',
    answer:
      'En vanlig proxy sender bare forespørselen videre. QUARN, Quantized Utterance Abridging and Recall Nexus, komprimerer samtalen underveis, husker den og henter fram tidligere fakta når de trengs, og viser hva hvert svar sparte og hvor pålitelig det er.',
  },
  {
    question: 'Kan jeg bruke flere AI-leverandører samtidig?',
    answer:
      'Ja. Modellen velges per melding, så én samtale kan blande modeller fra OpenAI, Anthropic, Google og Mistral. Med kreditter betales alle modellene fra samme saldo; med egne nøkler legger du inn én nøkkel for hver leverandør du bruker.',
  },
  {
    question: 'Fungerer TVQ på macOS eller Linux?',
    answer:
      'Denne utgaven er laget for Linux: nøklene lagres i nøkkelringen via Secret Service, en skrivebordsoppføring åpner ombrix-tvq://-lenker, ikonet vises i systemstatusfeltet der skrivebordet har et, og Alt+T virker under X11, men ikke under Wayland. Det finnes ingen macOS-versjon.',
  },
];
