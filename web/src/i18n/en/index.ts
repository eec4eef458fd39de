// The English tree of the dictionary, its namespaces in the dictionary's order. The Norwegian tree
// is typed from this one, so both always carry the same keys.

import { inDictionaryOrder } from '../namespaces';
import * as firstScreens from '../parts/en';
import * as onboarding from '../parts/enOnboarding';
import * as otherPages from '../parts/enPages';

export const en = inDictionaryOrder({ ...firstScreens, ...onboarding, ...otherPages });
