import { describe, expect, test } from 'vitest';
import { translate } from '../../i18n/dictionary';
import { decideStreamError, mapChatError, parseRetryAfter } from './chatErrors';

const en = (key: string) => translate('en', key);

describe('mapChatError', () => {
  test.each([
    {
      name: 'a routing refusal of the proxy',
      text: '{"error":{"type":"auth_error","message":"No provider API key for openai"}}',
      proxy: true,
      key: 'chat.routingTransientError',
    },
    {
      name: 'the same text in direct mode is about the key',
      text: '{"error":{"type":"auth_error","message":"No provider API key for openai"}}',
      proxy: false,
      key: 'chat.noApiKey',
    },
    {
      name: 'switch to credits',
      text: 'AUTH_ERROR: please Switch To Credits',
      proxy: true,
      key: 'chat.routingTransientError',
    },
    {
      name: 'a model outside the customer type',
      text: '{"code":"forbidden_for_customer_type"}',
      proxy: true,
      key: 'chat.modelNotAllowed',
    },
    {
      name: 'not allowed for API customers',
      text: 'Model X is Not Allowed For API Customers',
      proxy: false,
      key: 'chat.modelNotAllowed',
    },
    {
      name: 'an unknown model code',
      text: '{"type":"not_found_error","message":"model: claude-x"}',
      proxy: false,
      key: 'chat.modelNotFound',
    },
    {
      name: 'an unknown model named in quotes',
      text: '{"type":"not_found_error","param":"model"}',
      proxy: false,
      key: 'chat.modelNotFound',
    },
    {
      name: 'not found without a model is an API error',
      text: 'not_found_error: route',
      proxy: false,
      key: null,
    },
    { name: 'an authorization failure', text: 'Missing Authorization', proxy: true, key: 'chat.noApiKey' },
    { name: 'anything else', text: 'Upstream exploded', proxy: true, key: null },
  ])('$name', ({ text, proxy, key }) => {
    const expected = key === null ? `${en('chat.apiError')}: ${text}` : en(key);
    expect(mapChatError(text, { isProxyMode: proxy, language: 'en' })).toBe(expected);
  });
});

describe('parseRetryAfter', () => {
  const payload = (body: unknown) =>
    JSON.stringify({ body: typeof body === 'string' ? body : JSON.stringify(body), status: 429 });
  test.each([
    { name: 'nothing given', value: undefined, seconds: 60 },
    { name: 'a header', value: { 'retry-after': '17' }, seconds: 17 },
    { name: 'a capitalised header', value: { 'Retry-After': '5' }, seconds: 5 },
    { name: 'the upper-case header', value: { 'RETRY-AFTER': '9' }, seconds: 9 },
    { name: 'a header above the ceiling', value: { 'retry-after': '86400' }, seconds: 3600 },
    { name: 'a zero header', value: { 'retry-after': '0' }, seconds: 60 },
    { name: 'an HTTP-date header', value: { 'retry-after': 'Wed, 21 Oct 2025 07:28:00 GMT' }, seconds: 60 },
    { name: 'retry_after 12.2 in the body', value: payload({ retry_after: 12.2 }), seconds: 13 },
    { name: 'retryAfter in the body', value: payload({ retryAfter: 4 }), seconds: 4 },
    { name: 'a body value above the ceiling', value: payload({ retry_after: 99999 }), seconds: 3600 },
    { name: 'a negative body value', value: payload({ retry_after: -3 }), seconds: 60 },
    { name: 'a body value as text', value: payload({ retry_after: '12' }), seconds: 60 },
    { name: 'a body that is not JSON', value: payload('slow down'), seconds: 60 },
    {
      name: 'headers in the text win over the body',
      value: JSON.stringify({ headers: { 'Retry-After': '7' }, body: '{"retry_after":30}' }),
      seconds: 7,
    },
    { name: 'a text that is not JSON', value: 'rate limited', seconds: 60 },
  ])('$name: $seconds s', ({ value, seconds }) => {
    expect(parseRetryAfter(value)).toBe(seconds);
  });
});

describe('decideStreamError', () => {
  const error = (status: number, body: unknown) =>
    JSON.stringify({ body: typeof body === 'string' ? body : JSON.stringify(body), status });
  test.each([
    {
      name: 'a transport failure',
      payload: '{"detail":"Connection reset by peer","kind":"stream_io"}',
      proxy: true,
      outcome: { effect: 'connectionLost' },
    },
    {
      name: 'out of credits',
      payload: error(402, { error: { message: 'Insufficient balance' } }),
      proxy: true,
      outcome: { effect: 'insufficientBalance' },
    },
    {
      name: 'a rate limit',
      payload: error(429, { retry_after: 12.2 }),
      proxy: true,
      outcome: { effect: 'rateLimited', seconds: 13 },
    },
    {
      name: 'the proxy key refused by code',
      payload: error(401, { error: { code: 'invalid_tarvo_key' } }),
      proxy: true,
      outcome: { effect: 'invalidProxyKey' },
    },
    {
      name: 'the proxy key refused in words, any case',
      payload: error(401, 'Invalid Tarvo API key'),
      proxy: true,
      outcome: { effect: 'invalidProxyKey' },
    },
    {
      name: 'the session refused',
      payload: error(401, { error: { message: 'token expired' } }),
      proxy: true,
      outcome: { effect: 'sessionExpired' },
    },
    {
      name: "a provider's 401 in direct mode is its own error",
      payload: error(401, { error: { message: 'Incorrect API key provided' } }),
      proxy: false,
      outcome: { effect: 'append', text: en('chat.noApiKey') },
    },
    {
      name: 'a server error with its body',
      payload: error(500, 'Upstream exploded'),
      proxy: true,
      outcome: { effect: 'append', text: `${en('chat.apiError')}: Upstream exploded` },
    },
    {
      name: 'an error status without a body',
      payload: '{"status":503}',
      proxy: true,
      outcome: { effect: 'append', text: `${en('chat.apiError')}: ` },
    },
    {
      name: 'another transport kind',
      payload: '{"detail":"line too long","kind":"other"}',
      proxy: true,
      outcome: { effect: 'append', text: `${en('chat.apiError')}: line too long` },
    },
    {
      name: 'a payload that is not JSON',
      payload: 'garbled',
      proxy: true,
      outcome: { effect: 'append', text: `${en('chat.apiError')}: garbled` },
    },
  ])('$name', ({ payload, proxy, outcome }) => {
    expect(decideStreamError(payload, { isProxyMode: proxy, language: 'en' })).toEqual(outcome);
  });
});
