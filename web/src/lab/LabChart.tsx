// The run's chart: one smooth line per series over the turns.
import { CartesianGrid, Legend, Line, LineChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import type { ChartData } from './labFormat';

export default function LabChart({ data }: { data: ChartData }) {
  return (
    <div className="h-[220px] w-full" data-testid="lab-chart">
      <ResponsiveContainer width="100%" height={220}>
        <LineChart data={data.rows} margin={{ top: 8, right: 16, bottom: 0, left: 0 }}>
          <CartesianGrid strokeDasharray="3 3" stroke="currentColor" strokeOpacity={0.15} />
          <XAxis dataKey="x" stroke="currentColor" fontSize={11} />
          <YAxis stroke="currentColor" fontSize={11} width={56} />
          <Tooltip contentStyle={{ fontSize: 12 }} />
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
