// "My API Keys": the provider keys the portal holds for the user, each with its test, its switch
// and its delete, and a field to add a key, whose provider is told from the key itself or, for a
// key of no known form (Cohere's have none), chosen by the user. The page's portal call decides
// each action's outcome; the window's own copy of the keys follows it.
import { useState } from 'react';
import { fillText } from '../i18n/fillText';
import { useT } from '../i18n/useT';
import { guessProviderFromKey, PROVIDER_LABELS, providerLabel } from '../lib/providers/providerKeyGuess';
import {
  addRemoteProviderKey,
  deleteRemoteProviderKey,
  testRemoteProviderKey,
  updateRemoteProviderKey,
  type RemoteProviderKey,
  type RichAllowedModels,
} from '../lib/providers/providersApi';
import { useSettingsStore } from '../stores/settingsStore';
import { ChoiceSelect } from '../ui/ChoiceSelect';
import { ConfirmDialog } from '../ui/ConfirmDialog';
import { card, muted, primaryButton, secondaryButton, tableHead, tableRow } from '../ui/controlClasses';
import { KeyIcon } from '../ui/icons';
import { NamedText } from '../ui/names';
import { SecretInput } from '../ui/SecretInput';
import { ProviderPageFrame } from './ProviderPageFrame';
import { localDateTime, useProviderData } from './providerData';

const KEY_FORMS = 'sk-… · sk-ant-… · AIza… · xai-…';

// The providers a key of no known form can be saved for, as the drop-down offers them.
const PROVIDER_CHOICES = Object.entries(PROVIDER_LABELS);

function labelFor(provider: string, rich: RichAllowedModels | null): string {
  const fromPortal = rich?.models.find((m) => m.provider_id === provider)?.provider_name;
  return fromPortal || providerLabel(provider);
}

// A dictionary key, shown in the current language, with the portal's own text (in the provider's
// words and codes) as its detail.
interface RowMessage {
  key?: string;
  detail?: string;
  ok: boolean;
}

type TestOutcome = 'ok' | 'invalid' | 'rate_limit' | 'network_error' | 'failed';

const warning = 'text-tarvo-warning';
const STATUS: Readonly<Record<TestOutcome, { key: string; tone: string }>> = {
  ok: { key: 'myApiKeys.statusOk', tone: 'text-tarvo-success' },
  invalid: { key: 'myApiKeys.statusInvalid', tone: 'text-tarvo-danger' },
  rate_limit: { key: 'providers.statusRateLimit', tone: warning },
  network_error: { key: 'providers.statusNetwork', tone: warning },
  failed: { key: 'myApiKeys.statusFailed', tone: 'text-tarvo-danger' },
};

// A test the portal answered as failed, by the provider's status: a refused key is invalid, a
// limited or unreachable provider says nothing about the key.
export function failedTestOutcome(status: number): Exclude<TestOutcome, 'ok'> {
  if (status === 401 || status === 403) return 'invalid';
  if (status === 429) return 'rate_limit';
  if (status === 502 || status === 503 || status === 504) return 'network_error';
  return 'failed';
}

const FAILED_TEST_TEXT: Readonly<Record<Exclude<TestOutcome, 'ok'>, string>> = {
  invalid: 'myApiKeys.testRejected',
  rate_limit: 'myApiKeys.testRateLimited',
  network_error: 'myApiKeys.testUnreachable',
  failed: 'myApiKeys.errorTest',
};

// The row's state: the outcome of a test run on this page until the portal's list shows a test of
// its own at least as new, else the portal's last result.
function statusOf(k: RemoteProviderKey, tested: { outcome: TestOutcome; at: string } | null): { key: string; tone: string } {
  if (!k.active) return { key: 'myApiKeys.statusInactive', tone: muted };
  if (tested !== null && !(Date.parse(k.lastTestedAt ?? '') >= Date.parse(tested.at))) return STATUS[tested.outcome];
  const last = k.lastTestStatus;
  if (last !== null && Object.hasOwn(STATUS, last)) return STATUS[last as TestOutcome];
  return { key: 'myApiKeys.statusUntested', tone: muted };
}

interface ApiKeyRowProps {
  portalKey: RemoteProviderKey;
  label: string;
  onChanged: () => void;
}

export function ApiKeyRow({ portalKey, label, onChanged }: ApiKeyRowProps) {
  const { t, language } = useT();
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<RowMessage | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [tested, setTested] = useState<{ outcome: TestOutcome; at: string } | null>(null);
  const provider = portalKey.provider;

  const act = async (work: () => Promise<RowMessage>) => {
    setBusy(true);
    try {
      setMessage(await work());
    } finally {
      setBusy(false);
    }
  };

  const test = () =>
    act(async () => {
      const result = await testRemoteProviderKey(provider);
      if (result === null) return { key: 'myApiKeys.errorTest', ok: false };
      const outcome = result.ok ? 'ok' : failedTestOutcome(result.status);
      setTested({ outcome, at: result.testedAt });
      onChanged();
      if (outcome === 'ok') return { key: 'myApiKeys.testOk', ok: true };
      return { key: FAILED_TEST_TEXT[outcome], detail: result.message || undefined, ok: false };
    });

  const toggle = () =>
    act(async () => {
      const updated = await updateRemoteProviderKey(provider, { active: !portalKey.active });
      if (updated === null) return { key: 'myApiKeys.errorToggle', ok: false };
      useSettingsStore.getState().toggleProviderKeyActive(provider);
      onChanged();
      return { ok: true };
    });

  // Only the portal's answer says the key is gone: a failed delete keeps it, here and in the
  // window, and says so.
  const remove = () =>
    act(async () => {
      setConfirming(false);
      if (!(await deleteRemoteProviderKey(provider))) return { key: 'myApiKeys.errorDelete', ok: false };
      useSettingsStore.getState().removeProviderKey(provider);
      onChanged();
      return { ok: true };
    });

  const status = statusOf(portalKey, tested);
  const shownMessage = message?.key ? t(message.key) : '';
  return (
    <>
      <tr className={shownMessage ? '' : tableRow} data-provider={provider}>
        <td className="px-4 py-3 font-medium">{label}</td>
        <td className="px-4 py-3 font-mono text-xs">{portalKey.keyPrefix || '—'}</td>
        <td className={`px-4 py-3 text-xs font-semibold ${status.tone}`}>{t(status.key)}</td>
        <td className={`px-4 py-3 text-xs ${muted}`}>{localDateTime(portalKey.lastTestedAt, language) ?? '—'}</td>
        <td className="px-4 py-3">
          <div className="flex flex-wrap justify-end gap-1.5">
            <button type="button" className={secondaryButton} disabled={busy} onClick={() => void test()}>
              {t('myApiKeys.actionTest')}
            </button>
            <button type="button" className={secondaryButton} disabled={busy} onClick={() => void toggle()}>
              {portalKey.active ? t('myApiKeys.actionDeactivate') : t('myApiKeys.actionActivate')}
            </button>
            <button
              type="button"
              className={`${secondaryButton} text-tarvo-danger`}
              disabled={busy}
              onClick={() => setConfirming(true)}
            >
              {t('myApiKeys.actionDelete')}
            </button>
          </div>
        </td>
      </tr>
      {message !== null && shownMessage && (
        <tr className={tableRow}>
          <td
            colSpan={5}
            role={message.ok ? 'status' : 'alert'}
            className={`px-4 pb-3 text-xs ${message.ok ? 'text-tarvo-success' : 'text-tarvo-danger'}`}
          >
            {shownMessage}
            {message.detail && (
              <span className={`ml-2 ${muted}`} data-testid="key-test-detail">
                {`${t('myApiKeys.testDetail')}: ${message.detail}`}
              </span>
            )}
          </td>
        </tr>
      )}
      {confirming && (
        <tr>
          <td colSpan={5} className="p-0">
            <ConfirmDialog
              role="alertdialog"
              idPrefix={`delete-key-${provider}`}
              title={t('myApiKeys.actionDelete')}
              body={<NamedText text={t('myApiKeys.deleteConfirm')} names={{ provider: label }} />}
              cancelLabel={t('common.cancel')}
              confirmLabel={t('myApiKeys.actionDelete')}
              tone="danger"
              onCancel={() => setConfirming(false)}
              onConfirm={() => void remove()}
            />
          </td>
        </tr>
      )}
    </>
  );
}

function AddKey({ keys, onSaved }: { keys: ReadonlyMap<string, RemoteProviderKey>; onSaved: () => void }) {
  const { t } = useT();
  const [text, setText] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  // The user's choice for a key whose form tells no provider; empty until one is chosen.
  const [chosen, setChosen] = useState('');
  const guessed = guessProviderFromKey(text);
  const target = guessed ?? (chosen || null);

  const save = async () => {
    const key = text.trim();
    const provider = guessProviderFromKey(key) ?? (chosen || null);
    if (provider === null) {
      setError(t('myApiKeys.detectUnknown'));
      return;
    }
    setSaving(true);
    try {
      const settings = useSettingsStore.getState();
      if (keys.has(provider)) {
        const updated = await updateRemoteProviderKey(provider, { key, active: true });
        if (updated === null) {
          setError(t('myApiKeys.errorSave'));
          return;
        }
        settings.updateProviderKey(provider, key);
      } else {
        const added = await addRemoteProviderKey(provider, key);
        if (added === null) {
          setError(t('myApiKeys.errorSave'));
          return;
        }
        settings.addProviderKey(provider, key);
      }
      setText('');
      setChosen('');
      onSaved();
    } finally {
      setSaving(false);
    }
  };

  return (
    <section className={`${card} flex flex-col gap-3 px-5 py-4`} aria-labelledby="add-key-heading">
      <div>
        <h2 id="add-key-heading" className="text-sm font-semibold">
          {t('myApiKeys.addHeader')}
        </h2>
        <p className={`mt-0.5 text-xs ${muted}`}>{t('myApiKeys.addBody')}</p>
      </div>
      <form
        className="flex flex-wrap items-start gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (!saving && text.trim() !== '' && target !== null) void save();
        }}
      >
        <div className="min-w-64 flex-1">
          <SecretInput
            aria-label={t('myApiKeys.modalKey')}
            value={text}
            placeholder={KEY_FORMS}
            disabled={saving}
            onChange={(value) => {
              setText(value);
              setError('');
            }}
          />
        </div>
        {text.trim() !== '' && guessed === null && (
          <div className="w-56">
            <span id="add-key-provider" className="sr-only">
              {t('myApiKeys.modalProvider')}
            </span>
            <ChoiceSelect
              labelledBy="add-key-provider"
              value={chosen}
              choices={[['', t('myApiKeys.modalPickProvider')], ...PROVIDER_CHOICES]}
              onChange={(value) => {
                setChosen(value);
                setError('');
              }}
            />
          </div>
        )}
        <button type="submit" className={primaryButton} disabled={saving || text.trim() === '' || target === null}>
          {t('myApiKeys.modalSave')}
        </button>
      </form>
      {text !== '' && (
        <p className={`text-xs ${guessed ? 'text-tarvo-success' : muted}`} data-testid="key-detection">
          {guessed ? fillText(t('myApiKeys.detectOk'), { provider: providerLabel(guessed) }) : t('myApiKeys.detectUnknown')}
        </p>
      )}
      {error && (
        <p role="alert" className="text-xs text-tarvo-danger">
          {error}
        </p>
      )}
    </section>
  );
}

export function MyApiKeysPage() {
  const { t } = useT();
  const data = useProviderData();

  return (
    <ProviderPageFrame
      testId="my-api-keys-page"
      title={t('myApiKeys.title')}
      subtitle={t('myApiKeys.subtitle')}
      loading={data.loading}
      onRefresh={data.refresh}
    >
      {data.keyList.length === 0 ? (
        <section className={`${card} flex flex-col items-center gap-2 px-6 py-8 text-center`}>
          <KeyIcon size={26} className="text-tarvo-accent" />
          <h2 className="text-base font-semibold">{t('myApiKeys.emptyTitle')}</h2>
          <p className={`max-w-md text-sm ${muted}`}>{t('myApiKeys.emptyBody')}</p>
        </section>
      ) : (
        <div className={`${card} overflow-hidden`}>
          <table className="w-full text-sm">
            <thead className={tableHead}>
              <tr>
                <th className="px-4 py-2.5">{t('myApiKeys.colProvider')}</th>
                <th className="px-4 py-2.5">{t('myApiKeys.colPrefix')}</th>
                <th className="px-4 py-2.5">{t('myApiKeys.colStatus')}</th>
                <th className="px-4 py-2.5">{t('myApiKeys.colLastTested')}</th>
                <th className="px-4 py-2.5 text-right">{t('myApiKeys.colActions')}</th>
              </tr>
            </thead>
            <tbody>
              {data.keyList.map((k) => (
                <ApiKeyRow key={k.provider} portalKey={k} label={labelFor(k.provider, data.rich)} onChanged={data.refresh} />
              ))}
            </tbody>
          </table>
        </div>
      )}
      <AddKey keys={data.keys} onSaved={data.refresh} />
    </ProviderPageFrame>
  );
}
