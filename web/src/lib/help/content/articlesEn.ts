// The help articles in English.
import type { ArticleTexts } from './articleSlots';

export const ARTICLES_EN: ArticleTexts = {
  'getting-started-100': {
    title: 'What is Tarvoline?',
    body:
      'Tarvoline is a desktop app for conversations with large language models such as GPT, Claude, Gemini and Mistral.\n' +
      'You chat in one of two ways:\n' +
      '• Through the Ombrix proxy, where the QUARN engine compresses long conversations, usage is paid from a prepaid credit balance and every answer reports what it saved.\n' +
      '• Directly with a model provider, using your own API key.\n' +
      'Around the chat you get a knowledge base of pinned documents, a conversation history that is synced with your Ombrix account, reports on cost and climate figures, a lab of proxy tests and this manual. The app speaks English and Norwegian Bokmål.',
  },
  'getting-started-110': {
    title: 'Signing in for the first time',
    body:
      'Press "Sign in with Ombrix". Your web browser opens the Ombrix sign-in page; when you have signed in there, the browser hands the result back to the app on this computer and you can return to Tarvoline. No password is ever typed into the app itself.\n' +
      'No account yet? Use the link under the button to create one at ombrix.no.\n' +
      'After the first sign-in you choose how to pay: Tarvo Credits or your own API keys. You can change this later under Settings.\n' +
      'Your session is kept in the desktop keyring (Secret Service, such as GNOME Keyring or KWallet), so the next start signs you in without the browser.',
  },
  'getting-started-120': {
    title: 'Understanding the interface',
    body:
      'The window has its own frame:\n' +
      '• Title bar: your balance (click it for the balance page) with a refresh button, page help (F1), log out, theme, language, currency and the window buttons. Drag the empty part to move the window; double-click it to maximize.\n' +
      '• Menu bar: File, Edit, View, Settings and Help, with their keyboard shortcuts.\n' +
      '• Sidebar: the pages of the app. It can be collapsed; the chat page shows your conversation list in its place.\n' +
      '• Status footer and banners: connection, updates, pending sync and account notices.',
  },
  'chat-200': {
    title: 'Sending messages',
    body:
      'Type in the message box at the bottom of the chat page and press Enter to send. Shift+Enter starts a new line.\n' +
      'The answer streams in as it is written. Your first message starts a new conversation, titled after its first words; after the fifth message a short title is suggested automatically. Ctrl+N or the New conversation button starts a fresh one.\n' +
      'You can attach text files with the paperclip button, by dropping them on the page or by pasting a file path into the box.\n' +
      'Right-click a conversation in the list to rename it, export it as a JSON file or delete it.',
  },
  'chat-210': {
    title: 'Quick Commands',
    body:
      'The Commands button next to the message box holds ready-made instructions that are put in front of what you type:\n' +
      '• Brief answer, Detailed answer and Bullet points shape the length and form of the answer.\n' +
      '• Code only and Explain simply suit programming questions and new topics.\n' +
      '• Translate to English, Translate to Norwegian, Summarize and Fix grammar work on the text you paste in.\n' +
      'Pick a command, type or paste your text after it and send as usual. The same menu is in QuickChat.',
  },
  'chat-220': {
    title: 'Recall Badge and QUARN memory',
    body:
      'When you chat through the Ombrix proxy, the QUARN engine keeps a compact memory of the conversation instead of resending everything each time. When it brings back something from earlier turns, the answer shows a recall badge such as "QUARN recalled 2 memories".\n' +
      'Click the badge to see which memories were used, the keywords they matched on and the text that was recalled.\n' +
      'The thin graph above the message box shows the memory footprint per turn; a flat line means the conversation no longer grows in cost. Direct mode has no recall.',
  },
  'models-300': {
    title: 'Switching AI models',
    body:
      'Choose the model in the drop-down at the top of the chat page. It lists your favourites, the models you used recently and all models available to your account.\n' +
      'A model that cannot be used right now is marked with the reason, for example a missing API key for that provider in own-key mode.\n' +
      'The choice applies to the next message you send, so one conversation can use several models. Under Settings → Models you can star favourites and hide models you never use; these preferences are stored with your Ombrix account.',
  },
  'models-310': {
    title: 'Payment modes: Tarvo Credits vs Own Key',
    body:
      'Tarvoline can be paid for in two ways:\n' +
      '• Tarvo Credits: a prepaid balance bought from Ombrix pays for every call. You need no provider accounts, and every message goes through the proxy with QUARN compression.\n' +
      '• Own Key: your own keys from OpenAI, Anthropic, Google or Mistral pay the providers. Routed via Tarvo, the proxy still compresses and Ombrix bills only a share of what it saves; sent directly to the provider, there is no compression, savings data or trust scoring.\n' +
      'Switch under Settings → Payment method.',
  },
  'savings-400': {
    title: 'Token Budget Slider',
    body:
      'The slider under the message box sets how hard QUARN compresses, from Saving on the left to Performance on the right:\n' +
      '• 1: maximum compression, the strongest savings and a little more latency.\n' +
      '• 3: balanced, the recommended default.\n' +
      '• 5: maximum performance, the fastest answers with minimal compression.\n' +
      'The level is sent with every message and can be changed between messages. It only has an effect through the Ombrix proxy.',
  },
  'savings-410': {
    title: 'How QUARN saves tokens',
    body:
      'A normal chat client sends the whole conversation to the model with every message, so each answer costs more than the last. QUARN, the engine in the Ombrix proxy, compresses the history on the way and keeps a memory of the conversation, recalling earlier facts when they matter. The context the model sees stays roughly flat.\n' +
      'You see the result in three places: under each answer (tokens and money saved), at the top of the chat page (savings in this conversation) and in your account totals. Without savings there is no fee on own-key usage.',
  },
  'knowledge-base-500': {
    title: 'Uploading documents',
    body:
      'The Knowledge Base page keeps reference documents as plain text on this computer.\n' +
      '• Upload Document: choose .txt, .md, .json, .csv, .log or .pdf files. Text is taken out of PDF files; scanned PDFs without a text layer cannot be read.\n' +
      '• Add URL: fetches a public https page and keeps its readable text (up to 50,000 characters).\n' +
      '• Bookmarks: pick an address from your Chrome or Edge bookmarks on this computer.\n' +
      'Each document shows its estimated size in tokens. Open one to preview the saved text, or delete it when you no longer need it.',
  },
  'knowledge-base-510': {
    title: 'Pinning documents as context',
    body:
      'Pin a document to make it part of every conversation: its text is sent with each message as background for the model, until you unpin it.\n' +
      'The page shows the estimated tokens of all pinned documents together. Pinned text counts towards every message you send, so pin only what you need right now and unpin the rest.\n' +
      'Through the Ombrix proxy the pinned text is marked so that QUARN keeps it intact instead of compressing it away.',
  },
  'lab-600': {
    title: 'Scalability testing',
    body:
      'Tarvo Lab runs measurements against the Ombrix proxy with your own account, so you can check the claims yourself.\n' +
      'The O(1) token-bounded proof sends a 30-turn conversation whose history keeps growing and checks that the tokens QUARN sends to the model stay bounded. The memory bounds proof checks that the engine\'s own state stays bounded too.\n' +
      'Each run shows its output live, then a verdict, a chart and the figures. Live tests make real model calls and cost a little credit. You can read the source of every test before you run it.',
  },
  'lab-610': {
    title: 'Recall accuracy testing',
    body:
      'The recall accuracy test in Tarvo Lab checks whether QUARN remembers what you told it.\n' +
      'It plants eight facts early in one conversation, adds six unrelated filler turns and then asks about each fact. A reply that contains the expected answer counts as recalled. The test passes when at least 75 % of the facts come back.\n' +
      'The result lists every question with the reply and the recall count of that turn. The run takes about a minute and makes around twenty real model calls.',
  },
  'analytics-700': {
    title: 'Understanding your analytics dashboard',
    body:
      'Two pages show how your usage develops:\n' +
      '• Dashboard: your balance, the usage of this month and shortcuts to the pages you use most.\n' +
      '• Token Analytics: the tokens and money the proxy saved over a period you choose, with charts. It opens with the scaling proof, which draws the context size of your open conversation against what a client without QUARN would send.\n' +
      'The figures come from your Ombrix account and are refreshed by your sync frequency or with the refresh button in the title bar.',
  },
  'settings-800': {
    title: 'Account & API keys',
    body:
      'Your account is the one you sign in with at ombrix.no. The key the app uses for the Ombrix proxy is fetched from your account automatically; you never have to paste it.\n' +
      'If you pay with your own keys, add them under Settings → Providers or on the My API Keys page. A key is checked when you add it and can be revoked at any time.\n' +
      'Sign-in tokens and the keys kept on this computer live in the desktop keyring through Secret Service, never in the app\'s database or in plain text. Ombrix keeps an encrypted copy so your keys follow your account.',
  },
  'settings-810': {
    title: 'Theme, language, and appearance',
    body:
      'The title bar switches between the dark and the light theme, between English and Norwegian, and between the currencies NOK, USD, SEK, DKK and EUR. All amounts are converted from USD at current rates.\n' +
      'Settings → Appearance has the same choices, plus "Auto" for the currency (it follows the language) and a switch for the savings box shown under answers.\n' +
      'While you are signed in, theme, language and currency are saved with your Ombrix account, so they follow you to another computer.',
  },
  'profile-900': {
    title: 'Viewing your profile',
    body:
      'The profile page shows the account you are signed in with: name, e-mail, member ID and how long you have been a member, your credit balance, and your status in the TarvoAgent programme.\n' +
      'Press refresh to read the latest figures from ombrix.no. You can also choose how often the app updates balance and page figures: live on every focus, hourly, daily or only when you ask.\n' +
      'For changes to the account itself, such as your name or password, open your profile at ombrix.no.',
  },
  'profile-910': {
    title: 'Logging out',
    body:
      'Use the log-out button in the title bar or at the bottom of the sidebar, and confirm.\n' +
      'Logging out ends your session: the sign-in tokens and the proxy key are removed from the desktop keyring, and the app returns to the sign-in page.\n' +
      'Your conversations, knowledge documents and settings stay in the local database on this computer. When you sign in again with the same account, they are there as before. Signing in with another account starts that account\'s own history.',
  },
  'quickchat-1000': {
    title: 'Using QuickChat (Alt+T)',
    body:
      'QuickChat is a small window that stays on top of other windows, for a quick question without leaving what you are doing.\n' +
      '• Press Alt+T to open it, and Alt+T again or Esc to hide it.\n' +
      '• Type the question and press Enter; the answer appears when it is complete.\n' +
      '• "Open in main window" continues the conversation in the full chat.\n' +
      'Each question is saved as a conversation of its own, marked with ⚡. Alt+T works in X11 sessions; under Wayland the app cannot register global shortcuts.',
  },
  'troubleshooting-1100': {
    title: 'Connection issues',
    body:
      'When the app loses its connection, a banner says so and the app checks again every 30 seconds and whenever the window gets focus. Changes to your history are kept in a local queue and sent once the connection is back; the sidebar (on the chat page, the status footer) shows how many are waiting.\n' +
      'If the banner stays:\n' +
      '• Check that this computer can reach ombrix.no in a browser.\n' +
      '• A proxy server is taken from the usual proxy environment variables.\n' +
      '• Sign-in needs the browser to reach the app on 127.0.0.1 port 19847; a local firewall must allow it.',
  },
  'troubleshooting-1110': {
    title: 'Slow responses',
    body:
      'Answers take longer when there is more to read:\n' +
      '• Very long conversations: start a new one when the topic changes.\n' +
      '• Pinned documents are sent with every message; unpin what you do not need.\n' +
      '• Budget level 1 compresses hardest and adds a little latency; try 3 or 5.\n' +
      '• Some models are slower than others; try a faster one.\n' +
      'If no answer arrives within 120 seconds, the app stops waiting and says so. A rate-limit banner tells you how long to wait before the next message.',
  },
  'troubleshooting-1120': {
    title: 'Missing savings data',
    body:
      'Savings are reported by the Ombrix proxy, so they only exist for messages sent through it. In direct mode (own key, sent straight to the provider) answers carry no savings, and the chat page says so.\n' +
      'Short conversations save little: QUARN pays off as history grows.\n' +
      'Account totals come from ombrix.no and follow your sync frequency. If they look out of date, press the refresh button in the title bar. Quick questions in QuickChat are not streamed through the chat page and show no savings per answer.',
  },
  'troubleshooting-1130': {
    title: 'QuickChat not appearing',
    body:
      'Alt+T is a global shortcut that the app registers when it starts:\n' +
      '• It works in X11 sessions. Under Wayland no global shortcut is available, so QuickChat cannot be summoned; use the chat page instead.\n' +
      '• Another program may already use Alt+T. Close it or change its shortcut, then restart Tarvoline.\n' +
      '• If the window is open but has lost focus, press Alt+T twice: once to hide it, once to bring it back.\n' +
      'The tray icon appears only where the desktop has a tray host. It shows your savings in its tooltip but does not open QuickChat.',
  },
};
