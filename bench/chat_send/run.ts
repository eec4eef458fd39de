// How fast the chat's send path takes in a streamed answer: host events are fed as fast as the
// page can take them into the real listener code (the page's channel, the stream events, the
// answer stream, the paced reveal and the chat store, over a real SQLite file), in jsdom. Started
// by bench/chat_send/run; see bench/README.md.
//
//   burst  N chunks back to back: the rate at which the listeners absorb them, then how long the
//          reveal needs to show everything queued.
//   paced  chunks at a fixed rate for a few seconds: the backlog of the reveal (text received but
//          not yet shown), which must stay bounded when the reveal keeps pace.
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';
import { JSDOM } from 'jsdom';

const TARGET_CHUNKS_PER_SEC = 6000;

interface Options {
  chunks: number;
  pacedRate: number;
  pacedSeconds: number;
  history: number;
}

function options(argv: string[]): Options {
  const found: Options = { chunks: 60_000, pacedRate: TARGET_CHUNKS_PER_SEC, pacedSeconds: 5, history: 200 };
  for (let i = 0; i < argv.length; i += 2) {
    const value = Number(argv[i + 1]);
    if (!Number.isFinite(value) || value <= 0) continue;
    if (argv[i] === '--chunks') found.chunks = value;
    else if (argv[i] === '--rate') found.pacedRate = value;
    else if (argv[i] === '--seconds') found.pacedSeconds = value;
    else if (argv[i] === '--history') found.history = value;
  }
  return found;
}

// The page's globals, and the build values the interface is compiled with.
function setUpPage(): void {
  const dom = new JSDOM('<!doctype html><html><body></body></html>', { url: 'https://localhost/' });
  const g = globalThis as Record<string, unknown>;
  g.window = dom.window;
  g.document = dom.window.document;
  g.localStorage = dom.window.localStorage;
  g.StorageEvent = dom.window.StorageEvent;
  const conf = JSON.parse(
    readFileSync(fileURLToPath(new URL('../../context/tvq.conf.json', import.meta.url)), 'utf8'),
  );
  const origin = (host: string, port: number) =>
    port === 443 || port === 0 ? `https://${host}` : `https://${host}:${port}`;
  g.__TVQ_BUILD__ = {
    productName: conf.product_name,
    version: conf.version,
    identifier: conf.identifier,
    siteHost: conf.maker.site_host,
    proxyHost: conf.maker.proxy_host,
    siteOrigin: origin(conf.maker.site_host, conf.maker.site_port),
    proxyOrigin: origin(conf.maker.proxy_host, conf.maker.proxy_port),
    providerHosts: conf.provider_hosts,
    fontStyleOrigin: conf.fonts.style_origin,
    fontFileOrigin: conf.fonts.file_origin,
    customerRegisterUri: conf.compliance.customer_register_uri,
    taxonomyHost: conf.compliance.taxonomy_host,
    devBuild: true,
  };
}

const yieldToTimers = () => new Promise<void>((resolve) => setImmediate(resolve));
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// One completion chunk as the proxy sends it: a word and a blank.
function chunkLine(i: number): string {
  return JSON.stringify({
    id: 'chatcmpl-bench',
    object: 'chat.completion.chunk',
    choices: [{ index: 0, delta: { content: `w${i % 1000} ` } }],
  });
}

async function main(): Promise<void> {
  const opts = options(process.argv.slice(2));
  setUpPage();
  const web = '../../web/src/';
  const { createTestDb } = await import(`${web}test/dbFixture`);
  const { chatHost, installChatHost } = await import(`${web}test/fakeChatHost`);
  const { useChatStore, initialChatState } = await import(`${web}stores/chatStore`);
  const { useSettingsStore, DEFAULT_SETTINGS } = await import(`${web}stores/settingsStore`);
  const { useModelStore, INITIAL_MODEL_STATE } = await import(`${web}stores/modelStore`);
  const { createChatSender } = await import(`${web}chat/send/chatSender`);

  for (const level of ['warn', 'info', 'debug'] as const) console[level] = () => {};
  installChatHost();
  const testDb = createTestDb();
  await testDb.open();
  testDb.setUser('bench');
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, tarvoApiKey: 'tk-bench-key-0001', creditBalance: 50 });
  useModelStore.setState({
    ...INITIAL_MODEL_STATE,
    isLoaded: true,
    models: [
      {
        id: 'gpt-4o-mini',
        name: 'GPT-4o mini',
        provider: 'OpenAI',
        providerKey: 'openai',
        inputPricePer1k: 0,
        outputPricePer1k: 0,
        available: true,
      },
    ],
  });

  // An open conversation with a history, so each reveal tick updates a list of realistic size.
  function openConversation(id: string): void {
    const at = new Date().toISOString();
    useChatStore.setState(initialChatState());
    useChatStore.getState().addConversation({ id, title: 'Bench', createdAt: at, updatedAt: at });
    const messages = Array.from({ length: opts.history }, (_, i) => ({
      id: `${id}-h${i}`,
      convId: id,
      role: i % 2 === 0 ? 'user' : 'assistant',
      content: `history message ${i} `.repeat(20),
      ts: at,
      tokensSaved: 0,
      recallCount: 0,
    }));
    useChatStore.setState({ activeConversationId: id, messages });
  }

  const shownLength = () => {
    const answer = useChatStore.getState().messages.at(-1);
    return answer && answer.role === 'assistant' ? answer.content.length : 0;
  };

  async function startSend(convId: string) {
    openConversation(convId);
    const sender = createChatSender();
    const before = chatHost.streams.length;
    const done: Promise<void> = sender.sendMessage({ text: 'Write a long essay.' });
    while (chatHost.streams.length === before) await yieldToTimers();
    return { done, call: chatHost.lastStream() };
  }

  // --- burst ----------------------------------------------------------------------------------
  {
    const { done, call } = await startSend('burst');
    const lines = Array.from({ length: opts.chunks }, (_, i) => chunkLine(i));
    const expected = Array.from({ length: opts.chunks }, (_, i) => `w${i % 1000} `).join('');
    const expectedChars = expected.length;
    const batch = 500;
    const started = performance.now();
    for (let i = 0; i < lines.length; i += batch) {
      const end = Math.min(lines.length, i + batch);
      for (let j = i; j < end; j++) call.data(lines[j] as string);
      // The page's event loop turns between deliveries, so the reveal timer runs meanwhile.
      await yieldToTimers();
    }
    const absorbedMs = performance.now() - started;
    call.finish();
    await done;
    const revealedMs = performance.now() - started;
    const storedContent = (
      testDb.raw().prepare("SELECT content FROM messages WHERE role = 'assistant'").get() as {
        content: string;
      }
    ).content;
    const rate = opts.chunks / (absorbedMs / 1000);
    console.log(`burst: ${opts.chunks} chunks (${expectedChars} characters)`);
    console.log(`  absorbed in ${absorbedMs.toFixed(0)} ms: ${Math.round(rate).toLocaleString('en')} chunks/s`);
    console.log(`  fully revealed and stored after ${(revealedMs / 1000).toFixed(2)} s`);
    console.log(`  stored answer complete: ${storedContent === expected.trim() ? 'yes' : 'NO'}`);
    console.log(
      `  target ≥ ${TARGET_CHUNKS_PER_SEC.toLocaleString('en')} chunks/s: ${rate >= TARGET_CHUNKS_PER_SEC ? 'met' : 'NOT met'}`,
    );
  }

  // --- paced ----------------------------------------------------------------------------------
  {
    const { done, call } = await startSend('paced');
    const total = Math.round(opts.pacedRate * opts.pacedSeconds);
    const started = performance.now();
    let sent = 0;
    let sentChars = 0;
    const backlog: { at: number; chars: number }[] = [];
    while (sent < total) {
      const due = Math.min(total, Math.floor(((performance.now() - started) / 1000) * opts.pacedRate));
      for (; sent < due; sent++) {
        call.data(chunkLine(sent));
        sentChars += `w${sent % 1000} `.length;
      }
      backlog.push({ at: performance.now() - started, chars: sentChars - shownLength() });
      await sleep(4);
    }
    const fedMs = performance.now() - started;
    call.finish();
    await done;
    const lagMs = performance.now() - started - fedMs;
    const charsPerSec = sentChars / (fedMs / 1000);
    const half = fedMs / 2;
    const worst = (from: number, to: number) =>
      Math.max(0, ...backlog.filter((b) => b.at >= from && b.at < to).map((b) => b.chars));
    const firstHalf = worst(fedMs * 0.25, half);
    const secondHalf = worst(half, fedMs);
    const keepsPace = secondHalf <= firstHalf * 1.25 + 200;
    console.log(
      `paced: ${total} chunks at ${opts.pacedRate.toLocaleString('en')} chunks/s for ${opts.pacedSeconds} s ` +
        `(${Math.round(charsPerSec).toLocaleString('en')} characters/s)`,
    );
    console.log(
      `  reveal backlog: worst ${firstHalf} characters in the first half, ${secondHalf} in the second ` +
        `(≈ ${((secondHalf / charsPerSec) * 1000).toFixed(0)} ms of text)`,
    );
    console.log(`  shown in full ${lagMs.toFixed(0)} ms after the last chunk`);
    console.log(`  reveal keeps pace: ${keepsPace ? 'met' : 'NOT met'}`);
  }

  testDb.close();
}

main().then(
  () => process.exit(0),
  (error: unknown) => {
    console.error(error);
    process.exit(1);
  },
);
