// The settings values that cross the account seams, spelled as the settings store spells them.
export type Theme = 'dark' | 'light';
export type Language = 'en' | 'nb';
export type Currency = 'auto' | 'usd' | 'nok' | 'sek' | 'dkk' | 'eur';
export type LowBalanceLevel = 'ok' | 'warn' | 'critical' | 'empty';
export type AgentApplicationStatus = 'none' | 'pending' | 'approved' | 'rejected';
