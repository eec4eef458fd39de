// The settings values the account services read and send, spelled as the settings store does.
export type Theme = 'dark' | 'light';
export type Language = 'en' | 'nb';
export type Currency = 'auto' | 'usd' | 'nok' | 'sek' | 'dkk' | 'eur';
export type LowBalanceLevel = 'ok' | 'warn' | 'critical' | 'empty';
export type AgentApplicationStatus = 'none' | 'pending' | 'approved' | 'rejected';
