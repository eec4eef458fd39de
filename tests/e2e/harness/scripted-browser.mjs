// A scripted system browser, started in place of `xdg-open` (see browser.ts):
//
//   node scripted-browser.mjs CA_FILE RECORD_FILE URL
//
// It loads URL the way a browser whose user has nothing to click would: requests the page,
// follows redirects (at most five, to the stand-ins' loopback names over TLS with the development
// CA, or to plain http on 127.0.0.1), and reads the last page. One JSON line per URL goes to
// RECORD_FILE: each hop's address without its query (the sign-in callback's query carries the
// authorization code) and status, the last page's title and text, or the error that stopped it.
import { appendFileSync, readFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';

const MAX_HOPS = 5;
const REQUEST_TIMEOUT_MS = 15_000;

const [caFile, recordFile, startUrl] = process.argv.slice(2);

// Node does not resolve "*.localhost" by itself; a browser sends those names to loopback.
function loopbackLookup(hostname, options, callback) {
  const name = hostname.toLowerCase();
  if (name !== 'localhost' && !name.endsWith('.localhost')) {
    callback(new Error(`the scripted browser only visits loopback names, not ${hostname}`));
    return;
  }
  if (options.all) callback(null, [{ address: '127.0.0.1', family: 4 }]);
  else callback(null, '127.0.0.1', 4);
}

function get(url, ca) {
  return new Promise((resolve, reject) => {
    const secure = url.protocol === 'https:';
    if (!secure && !(url.protocol === 'http:' && url.hostname === '127.0.0.1')) {
      reject(new Error(`the scripted browser does not visit ${url.origin}`));
      return;
    }
    const request = (secure ? https : http).get(
      url,
      {
        ...(secure ? { ca, lookup: loopbackLookup } : {}),
        agent: false,
        headers: { Accept: 'text/html', 'User-Agent': 'tvq-scripted-browser' },
        timeout: REQUEST_TIMEOUT_MS,
      },
      (response) => {
        const parts = [];
        response.on('data', (part) => parts.push(part));
        response.on('error', reject);
        response.on('end', () =>
          resolve({
            status: response.statusCode ?? 0,
            location: response.headers.location,
            body: Buffer.concat(parts).toString('utf8'),
          }),
        );
      },
    );
    request.on('timeout', () => request.destroy(new Error(`no answer from ${url.origin}`)));
    request.on('error', reject);
  });
}

function pageText(html) {
  const body = /<body[^>]*>([\s\S]*)<\/body>/i.exec(html)?.[1] ?? html;
  return body
    .replace(/<script[\s\S]*?<\/script>/gi, '')
    .replace(/<[^>]*>/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .slice(0, 500);
}

async function visit(ca, hops) {
  let url = new URL(startUrl);
  for (let hop = 0; hop <= MAX_HOPS; ++hop) {
    const answer = await get(url, ca);
    hops.push({ address: url.origin + url.pathname, status: answer.status });
    if (answer.status >= 300 && answer.status < 400 && answer.location) {
      url = new URL(answer.location, url);
      continue;
    }
    const title = /<title>([^<]*)<\/title>/i.exec(answer.body)?.[1] ?? null;
    return { hops, title, text: pageText(answer.body) };
  }
  throw new Error(`more than ${MAX_HOPS} redirects`);
}

const hops = [];
let record;
try {
  record = await visit(readFileSync(caFile), hops);
} catch (error) {
  record = { hops, error: error instanceof Error ? error.message : String(error) };
}
appendFileSync(recordFile, `${JSON.stringify(record)}\n`);
