// The run's chart: one smooth line per series over the turns.
import { CartesianGrid, Legend, Line, LineChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { useT } from '../i18n/useT';
import { formatUsdTick } from '../lib/format/currency';
import { formatAxisNumber } from '../lib/format/figureFormat';
import type { ChartData } from './labFormat';

export default function LabChart({ data }: { data: ChartData }) {
  const { language } = useT();
  const format = data.values === 'usd' ? formatUsdTick : (value: number) => formatAxisNumber(value, language);
  return (
    <div className="h-[220px] w-full" data-testid="lab-chart">
      <ResponsiveContainer width="100%" height={220}>
        <LineChart data={data.rows} margin={{ top: 8, right: 16, bottom: 0, left: 0 }}>
          <CartesianGrid strokeDasharray="3 3" stroke="currentColor" strokeOpacity={0.15} />
          <XAxis dataKey="x" stroke="currentColor" fontSize={11} tickFormatter={(value: number) => formatAxisNumber(value, language)} />
          <YAxis stroke="currentColor" fontSize={11} width={data.values === 'usd' ? 84 : 56} tickFormatter={format} />
          <Tooltip contentStyle={{ fontSize: 12 }} formatter={(value) => format(Number(value))} />
          <Legend wrapperStyle={{ fontSize: 12 }} />
          {data.series.map((series) => (
            <Line
              key={series.name}
              type="monotone"
              dataKey={series.name}
              stroke={series.colour}
              strokeWidth={2}
              dot={false}
              isAnimationActive={false}
            />
          ))}
        </LineChart>
      </ResponsiveContainer>
    </div>
  );
}
