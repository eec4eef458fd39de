// The frequently asked questions in English.
import type { FaqTexts } from './articleSlots';

export const FAQ_EN: FaqTexts = [
  {
    question: 'Is my data sent to Ombrix servers?',
    answer:
      'Messages you send through the Ombrix proxy pass its servers on the way to the model provider, and your conversation history is synced with your account. Knowledge documents stay on this computer; only pinned text travels with your messages. The audit log never leaves this computer.',
  },
  {
    question: 'Can I use TVQ without an internet connection?',
    answer:
      'Not for chatting: every answer comes from a model online. Offline you can still read your conversations, knowledge documents and this manual. Changes to your history wait in a local queue and are sent when you are back online.',
  },
  {
    question: 'How do I get more credits?',
    answer:
      'Click the balance in the title bar or press "Buy credits". The payment opens at ombrix.no in your browser. When it is done, the new balance shows within moments; the refresh button next to the balance reads it at once.',
  },
  {
    question: 'What happens when I run out of credits?',
    answer:
      'A banner warns you when the balance runs low. At zero, chat through the proxy stops until you buy credits or switch to your own provider API key. Nothing is lost: your conversations and documents stay as they are.',
  },
  {
    question: 'Are my API keys stored securely?',
    answer:
      'Yes. Keys and sign-in tokens live in the desktop keyring through Secret Service, never in the app\'s database or in plain text. Values too long for one keyring entry are encrypted with AES-GCM under a key that itself stays in the keyring.',
  },
  {
    question: 'Can I export my conversations?',
    answer:
      'Yes. Right-click a conversation in the list and choose Export: it is saved as a JSON file with all its messages, wherever you choose. Reports can be saved as PDF files, and every export is recorded in your local audit log.',
  },
  {
    question: 'How do I update TVQ to a new version?',
    answer:
      'The app checks for a new version when it starts and every 30 minutes. A banner offers the download; the file is checked against its published SHA-256 digest before it is kept. Press "Restart now", or let it install at the next start.',
  },
  {
    question: 'What is the difference between QUARN and a regular API proxy?',
    answer:
      'A regular proxy only forwards your request. QUARN, the Quantized Utterance Abridging and Recall Nexus, compresses the conversation on the way, keeps a memory of it and recalls earlier facts when they matter, and reports what each answer saved and how trustworthy it is.',
  },
  {
    question: 'Can I use multiple AI providers at the same time?',
    answer:
      'Yes. The model is chosen per message, so one conversation can mix models from OpenAI, Anthropic, Google and Mistral. With credits every model is paid from one balance; with your own keys, add a key for each provider you use.',
  },
  {
    question: 'Does TVQ work on macOS or Linux?',
    answer:
      'This edition is made for Linux: keys go to the keyring through Secret Service, a desktop entry opens ombrix-tvq:// links, the tray icon shows where the desktop has a tray host, and Alt+T works under X11 but not under Wayland. There is no macOS version.',
  },
];
