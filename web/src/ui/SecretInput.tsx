// A text field for a secret: masked until its owner asks to see it, copied to the clipboard only
// by its copy button. The browser is asked not to remember, complete or spell-check what is typed.
import { useEffect, useRef, useState } from 'react';
import { useT } from '../i18n/useT';
import { CheckIcon, CopyIcon, EyeIcon, EyeOffIcon } from './icons';
import { field, iconButton } from './controlClasses';

const COPIED_MS = 1500;

interface SecretInputProps {
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  disabled?: boolean;
  id?: string;
  'aria-label'?: string;
}

export function SecretInput({ value, onChange, placeholder, disabled, id, ...aria }: SecretInputProps) {
  const { t } = useT();
  const [shown, setShown] = useState(false);
  const [copied, setCopied] = useState(false);
  const timer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(timer.current), []);

  const copy = () => {
    const clipboard = typeof navigator === 'undefined' ? undefined : navigator.clipboard;
    if (!clipboard) {
      console.warn('[SecretInput] clipboard write failed:', 'no clipboard');
      return;
    }
    clipboard.writeText(value).then(
      () => {
        setCopied(true);
        window.clearTimeout(timer.current);
        timer.current = window.setTimeout(() => setCopied(false), COPIED_MS);
      },
      // Only the failure's name: nothing of the value.
      (error: unknown) => {
        const name = (error as { name?: unknown } | null)?.name;
        console.warn('[SecretInput] clipboard write failed:', typeof name === 'string' ? name : 'rejected');
      },
    );
  };

  const toggleLabel = shown ? t('keyField.hide') : t('keyField.show');
  const copyLabel = copied ? t('keyField.copied') : t('keyField.copy');
  return (
    <div className="relative flex w-full min-w-0 items-center">
      <input
        id={id}
        aria-label={aria['aria-label']}
        type={shown ? 'text' : 'password'}
        value={value}
        placeholder={placeholder}
        disabled={disabled}
        autoComplete="off"
        autoCorrect="off"
        autoCapitalize="off"
        spellCheck={false}
        data-secret="true"
        onChange={(event) => onChange(event.target.value)}
        className={`${field} pr-20 font-mono`}
      />
      <div className="absolute right-1 flex items-center">
        <button
          type="button"
          title={toggleLabel}
          aria-label={toggleLabel}
          aria-pressed={shown}
          onClick={() => setShown((s) => !s)}
          className={`${iconButton} h-7 w-7`}
        >
          {shown ? <EyeOffIcon size={15} /> : <EyeIcon size={15} />}
        </button>
        <button
          type="button"
          title={copyLabel}
          aria-label={copyLabel}
          disabled={value === ''}
          onClick={copy}
          className={`${iconButton} h-7 w-7`}
        >
          {copied ? <CheckIcon size={15} className="text-tarvo-success" /> : <CopyIcon size={15} />}
        </button>
      </div>
    </div>
  );
}
