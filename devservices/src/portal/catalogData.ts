// The fixed model catalogue the stand-in portal publishes. Prices and limits are plausible, not
// anyone's price list. Tests may replace the models or the version through the control route.

export interface CatalogProvider {
  id: string;
  display_name: string;
  /** Base address without "/v1"; the proxy's own entry is filled in with the running origin. */
  api_base_url: string;
  api_key_regex?: string;
  api_key_prefix?: string;
  provider_type: 'llm' | 'proxy' | 'aggregator';
}

export interface CatalogModel {
  id: string;
  display_name: string;
  provider_id: string;
  input_price_per_1k_usd: number;
  output_price_per_1k_usd: number;
  is_deprecated: boolean;
  categories: string[];
  tier: string;
  max_context_tokens: number;
  max_output_tokens: number;
  description?: string;
  supports_streaming?: boolean;
  supports_vision?: boolean;
  supports_tool_use?: boolean;
  sort_order?: number;
}

export interface CatalogCategory {
  code: string;
  display_name_en: string;
  display_name_nb: string;
}

export interface Catalog {
  version: string;
  providers: CatalogProvider[];
  models: CatalogModel[];
  defaults: Record<string, string>;
  categories: CatalogCategory[];
}

export const PROXY_PROVIDER_ID = 'tarvo';

function model(
  id: string,
  display_name: string,
  provider_id: string,
  prices: [number, number],
  tier: string,
  limits: [number, number],
  categories: string[],
  extra: Partial<CatalogModel> = {},
): CatalogModel {
  return {
    id,
    display_name,
    provider_id,
    input_price_per_1k_usd: prices[0],
    output_price_per_1k_usd: prices[1],
    is_deprecated: false,
    categories,
    tier,
    max_context_tokens: limits[0],
    max_output_tokens: limits[1],
    supports_streaming: true,
    supports_vision: false,
    supports_tool_use: true,
    ...extra,
  };
}

export function defaultCatalog(): Catalog {
  return {
    version: '2025.06.1',
    providers: [
      { id: PROXY_PROVIDER_ID, display_name: 'Tarvo', api_base_url: '', provider_type: 'proxy' },
      {
        id: 'openai',
        display_name: 'OpenAI',
        api_base_url: 'https://api.openai.com',
        api_key_regex: '^sk-(?!ant-)[A-Za-z0-9_-]{20,}$',
        api_key_prefix: 'sk-',
        provider_type: 'llm',
      },
      {
        id: 'anthropic',
        display_name: 'Anthropic',
        api_base_url: 'https://api.anthropic.com',
        api_key_regex: '^sk-ant-[A-Za-z0-9_-]{20,}$',
        api_key_prefix: 'sk-ant-',
        provider_type: 'llm',
      },
      {
        id: 'mistral',
        display_name: 'Mistral',
        api_base_url: 'https://api.mistral.ai',
        provider_type: 'llm',
      },
      {
        id: 'google',
        display_name: 'Google',
        api_base_url: 'https://generativelanguage.googleapis.com',
        api_key_prefix: 'AIza',
        provider_type: 'llm',
      },
    ],
    models: [
      model(
        'gpt-4o-mini',
        'GPT-4o mini',
        'openai',
        [0.00015, 0.0006],
        'standard',
        [128000, 16384],
        ['chat', 'code'],
        {
          sort_order: 1,
          supports_vision: true,
        },
      ),
      model(
        'gpt-4o',
        'GPT-4o',
        'openai',
        [0.0025, 0.01],
        'premium',
        [128000, 16384],
        ['chat', 'code', 'vision'],
        {
          sort_order: 2,
          supports_vision: true,
        },
      ),
      model(
        'o3-mini',
        'o3-mini',
        'openai',
        [0.0011, 0.0044],
        'premium',
        [200000, 100000],
        ['reasoning', 'code'],
        {
          sort_order: 3,
        },
      ),
      model(
        'claude-3-5-haiku',
        'Claude 3.5 Haiku',
        'anthropic',
        [0.0008, 0.004],
        'standard',
        [200000, 8192],
        ['chat'],
        {
          sort_order: 1,
        },
      ),
      model(
        'claude-sonnet-4',
        'Claude Sonnet 4',
        'anthropic',
        [0.003, 0.015],
        'premium',
        [200000, 64000],
        ['chat', 'code', 'reasoning'],
        {
          sort_order: 2,
          supports_vision: true,
        },
      ),
      model(
        'mistral-small',
        'Mistral Small',
        'mistral',
        [0.0001, 0.0003],
        'economy',
        [32000, 8192],
        ['chat'],
        {
          sort_order: 1,
        },
      ),
      model(
        'gemini-2.0-flash',
        'Gemini 2.0 Flash',
        'google',
        [0.0001, 0.0004],
        'economy',
        [1000000, 8192],
        ['chat', 'vision'],
        {
          sort_order: 1,
          supports_vision: true,
        },
      ),
      model(
        'gpt-3.5-turbo',
        'GPT-3.5 Turbo',
        'openai',
        [0.0005, 0.0015],
        'legacy',
        [16385, 4096],
        ['chat'],
        {
          sort_order: 9,
          is_deprecated: true,
        },
      ),
    ],
    defaults: {
      openai: 'gpt-4o-mini',
      anthropic: 'claude-3-5-haiku',
      mistral: 'mistral-small',
      google: 'gemini-2.0-flash',
      [PROXY_PROVIDER_ID]: 'gpt-4o-mini',
    },
    categories: [
      { code: 'chat', display_name_en: 'Chat', display_name_nb: 'Samtale' },
      { code: 'code', display_name_en: 'Code', display_name_nb: 'Kode' },
      { code: 'reasoning', display_name_en: 'Reasoning', display_name_nb: 'Resonnering' },
      { code: 'vision', display_name_en: 'Vision', display_name_nb: 'Bilder' },
    ],
  };
}
