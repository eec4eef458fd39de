// The green-AI page with the host's HTTP command scripted (the portal's formulas) and the frames
// of the count-up on the fake clock.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { clearFormulasCache } from '../lib/usage/greenAiFormulas';
import { initialChatState, useChatStore, type Conversation } from '../stores/chatStore';
import { useSettingsStore } from '../stores/settingsStore';
import { fakeHost, jsonAnswer } from '../test/fakeHost';
import { GreenAiView } from './GreenAiView';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());

const plain = (text: string | null | undefined) => (text ?? '').replace(/[\u00a0\u202f]/g, ' ');

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] });
  fakeHost.reset();
  clearFormulasCache();
  useChatStore.setState(initialChatState());
  useSettingsStore.setState({ language: 'en' });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  useSettingsStore.setState({ language: 'en' });
});

function conversations(n: number): Conversation[] {
  return Array.from({ length: n }, (_, i) => ({ id: `c${i}`, title: `Trip ${i}` }) as Conversation);
}

// The page at its address, with the chat it leads to.
async function openPage(): Promise<HTMLElement> {
  render(
    <MemoryRouter initialEntries={['/green-ai']}>
      <Routes>
        <Route path="/green-ai" element={<GreenAiView />} />
        <Route path="/chat" element={<p>the chat</p>} />
      </Routes>
    </MemoryRouter>,
  );
  return screen.findByTestId('green-ai');
}

// Lets every count-up finish (1200 ms and a frame to start). The page's effects may still be
// queued when it first shows, so this waits until a count-up has asked for its first frame.
async function settleCountUp(): Promise<void> {
  await vi.waitFor(() => expect(vi.getTimerCount()).toBeGreaterThan(0));
  act(() => {
    vi.advanceTimersByTime(1300);
  });
}

const text = (id: string) => plain(screen.getByTestId(id).textContent);
const headings = () => screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent);
const savedSquares = () => screen.getByTestId('green-servers').querySelectorAll('[data-saved="true"]').length;

describe('with no tokens saved', () => {
  test('the page opens on the yearly projection of the defaults, without the switch and the personal tiles', async () => {
    const page = await openPage();
    await settleCountUp();
    expect(page.dataset.view).toBe('scale');
    expect(screen.queryByTestId('green-view-switch')).toBeNull();
    expect(screen.queryByTestId('green-personal')).toBeNull();
    expect(headings()).toContain('Annual savings');
    expect(headings()).not.toContain('Your footprint savings');
    expect(text('green-hero')).toContain('At enterprise scale');
    expect(text('green-hero')).toContain('Saves up to');
    expect(text('green-hero-co2')).toBe('9,565.9kg CO₂');
    expect(text('green-hero-car')).toBe('≈ 78,409 km not driven by car');
    expect(text('green-hero-phone')).toBe('≈ 1,107,167 phone charges');
    expect(text('green-electricity')).toContain('13286kWh');
    expect(text('green-co2')).toContain('9566kg');
    expect(text('green-water')).toContain('61226L');
    expect(text('green-trees')).toContain('435');
    expect(text('green-bar-without')).toBe('14,600 kWh / år');
    expect(text('green-bar-with')).toBe('1,314 kWh / år');
    expect(text('green-servers-caption')).toBe('3 / 16 GPU servers no longer needed');
    expect(savedSquares()).toBe(3);
    expect(text('green-compression')).toBe('91%');
    expect(text('green-equivalents')).toContain('7 cars off the road for a year');
    expect(text('green-equivalents')).toContain('122,452 bottles of water');
  });

  test.each([
    { requests: '1000000', tokens: '32000', squares: 16 },
    { requests: '100', tokens: '100', squares: 0 },
    { requests: '40000', tokens: '4000', squares: 11 },
  ])('sliding to $requests requests of $tokens tokens draws $squares saved squares', async ({ requests, tokens, squares }) => {
    await openPage();
    fireEvent.change(screen.getByLabelText('Requests per day'), { target: { value: requests } });
    fireEvent.change(screen.getByLabelText('Tokens per request'), { target: { value: tokens } });
    expect(savedSquares()).toBe(squares);
    expect(text('green-servers-caption')).toBe(`${squares} / 16 GPU servers no longer needed`);
  });
});

describe('with tokens saved', () => {
  test('the personal view shows them; the switch turns to the projection and back', async () => {
    useChatStore.setState({ totalTokensSaved: 500, conversations: conversations(2) });
    const page = await openPage();
    await settleCountUp();
    expect(page.dataset.view).toBe('personal');
    expect(text('green-hero')).toContain('Your climate savings');
    expect(text('green-hero')).toContain('You have saved');
    expect(text('green-hero-co2')).toBe('0.4 g');
    expect([text('green-personal-energy'), text('green-personal-water'), text('green-personal-co2')]).toEqual([
      'Energy saved0.50Wh',
      'Water saved2.3mL',
      'CO₂ avoided0.36g',
    ]);
    expect(text('green-personal-subtitle')).toBe('Based on 500 tokens saved across 2 conversations');
    expect(headings()).toContain('Your footprint savings');
    // The comparison and the servers always show the projection.
    expect(text('green-servers-caption')).toBe('3 / 16 GPU servers no longer needed');

    const switcher = screen.getByTestId('green-view-switch');
    await userEvent.click(within(switcher).getByRole('radio', { name: 'At scale' }));
    await settleCountUp();
    expect(page.dataset.view).toBe('scale');
    expect(screen.queryByTestId('green-personal')).toBeNull();
    expect(headings()).toContain('Annual savings');
    expect(text('green-hero-co2')).toBe('9,565.9kg CO₂');

    await userEvent.click(within(switcher).getByRole('radio', { name: 'Personal' }));
    await settleCountUp();
    expect(page.dataset.view).toBe('personal');
    expect(text('green-hero-co2')).toBe('0.4 g');
  });

  test('when the saved tokens go back to 0 the page turns to the projection and hides the switch', async () => {
    useChatStore.setState({ totalTokensSaved: 5_000_000, conversations: conversations(1) });
    const page = await openPage();
    expect(page.dataset.view).toBe('personal');
    act(() => useChatStore.setState({ totalTokensSaved: 0 }));
    expect(page.dataset.view).toBe('scale');
    expect(screen.queryByTestId('green-view-switch')).toBeNull();
    // New savings later leave the user on the projection until the switch is used.
    act(() => useChatStore.setState({ totalTokensSaved: 800 }));
    expect(page.dataset.view).toBe('scale');
    expect(screen.getByTestId('green-view-switch')).toBeTruthy();
  });

  test('in Norwegian the figures are written the Norwegian way', async () => {
    useSettingsStore.setState({ language: 'nb' });
    useChatStore.setState({ totalTokensSaved: 5_000_000, conversations: conversations(3) });
    await openPage();
    await settleCountUp();
    expect(text('green-hero-co2')).toBe('3,60kg CO₂');
    expect(text('green-personal-energy')).toBe('Energi spart5,0000kWh');
    expect(text('green-personal-subtitle')).toBe('Basert på 5 000 000 sparte tokens fordelt på 3 samtaler');
    expect(text('green-bar-without')).toBe('14 600 kWh / år');
  });
});

describe('the formulas', () => {
  test('the page waits for them, then uses what the portal answers', async () => {
    let answer: (reply: ReturnType<typeof jsonAnswer>) => void = () => {};
    fakeHost.route = (req) =>
      req.url.endsWith('/api/green-ai/formulas')
        ? new Promise((resolve) => (answer = resolve))
        : jsonAnswer(404, {});
    render(
      <MemoryRouter>
        <GreenAiView />
      </MemoryRouter>,
    );
    expect((await screen.findByTestId('green-ai-loading')).textContent).toBe('Loading…');
    await vi.waitFor(() => expect(fakeHost.sentTo('/api/green-ai/formulas')).toHaveLength(1));
    answer(jsonAnswer(200, { formulas: { 'compression-ratio-default': 0.5, 'servers-per-figure': 8 } }));
    await screen.findByTestId('green-ai');
    expect(text('green-compression')).toBe('50%');
    expect(screen.getByText('50% less energy')).toBeTruthy();
    expect(screen.getByTestId('green-servers').querySelectorAll('[data-saved]')).toHaveLength(8);
    // 10,000 × 4,000 × 0.5 × 365 tokens: 7,300 of the 14,600 kWh.
    expect(text('green-bar-with')).toBe('7,300 kWh / år');
  });

  test('the methodology opens with the portal’s compression and the five sources', async () => {
    await openPage();
    expect(screen.getByText('Calculations based on peer-reviewed research')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Show calculations' }));
    expect(screen.getByText('Compression: 91% average token reduction measured by QUARN.')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Sources' }).nextElementSibling?.children).toHaveLength(5);
    await userEvent.click(screen.getByRole('button', { name: 'Hide calculations' }));
    expect(screen.queryByText('Sources')).toBeNull();
  });

  test('the call to action leads to the chat', async () => {
    await openPage();
    await userEvent.click(screen.getByRole('button', { name: 'Start a new chat' }));
    expect(await screen.findByText('the chat')).toBeTruthy();
  });
});
