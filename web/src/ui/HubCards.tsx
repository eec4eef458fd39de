// A hub page's grid of cards, each leading to one page of its area.
import { card, focusRing, muted } from './controlClasses';
import type { IconComponent } from './icons';

export interface HubCard {
  id: string;
  icon: IconComponent;
  title: string;
  description: string;
  onOpen: () => void;
}

export function HubCards({ cards }: { cards: readonly HubCard[] }) {
  return (
    <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
      {cards.map(({ id, icon: Icon, title, description, onOpen }) => (
        <button
          key={id}
          type="button"
          onClick={onOpen}
          className={`${card} flex items-start gap-3 p-4 text-left transition-colors hover:border-tarvo-accent ${focusRing}`}
        >
          <span className="mt-0.5 rounded-lg bg-tarvo-accent/10 p-2 text-tarvo-accent">
            <Icon size={18} />
          </span>
          <span className="min-w-0">
            <span className="block text-sm font-semibold">{title}</span>
            <span className={`mt-1 block text-xs ${muted}`}>{description}</span>
          </span>
        </button>
      ))}
    </div>
  );
}
