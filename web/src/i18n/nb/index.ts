// The Norwegian Bokmål tree of the dictionary, typed from the English one: a missing or extra key
// does not compile.

import type { DictionaryTree } from '../textTree';
import { inDictionaryOrder } from '../namespaces';
import * as firstScreens from '../parts/nb';
import * as onboarding from '../parts/nbOnboarding';
import * as otherPages from '../parts/nbPages';

export const nb: DictionaryTree = inDictionaryOrder({ ...firstScreens, ...onboarding, ...otherPages });
