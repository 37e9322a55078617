import type { SVGProps } from 'react';

// Every icon is one stroked path on a 24 by 24 grid, drawn in the current text colour.

function circle(cx: number, cy: number, r: number): string {
  return `M${cx - r} ${cy}a${r} ${r} 0 1 0 ${2 * r} 0a${r} ${r} 0 1 0 ${-2 * r} 0`;
}

function box(x: number, y: number, w: number, h: number, r: number): string {
  return `M${x + r} ${y}h${w - 2 * r}a${r} ${r} 0 0 1 ${r} ${r}v${h - 2 * r}a${r} ${r} 0 0 1 ${-r} ${r}`
    + `h${-(w - 2 * r)}a${r} ${r} 0 0 1 ${-r} ${-r}v${-(h - 2 * r)}a${r} ${r} 0 0 1 ${r} ${-r}z`;
}

function cog(): string {
  const teeth = 8;
  const points: string[] = [];
  const at = (deg: number, r: number) => {
    const a = (deg * Math.PI) / 180;
    return `${(12 + r * Math.cos(a)).toFixed(2)} ${(12 + r * Math.sin(a)).toFixed(2)}`;
  };
  for (let i = 0; i < teeth; i++) {
    const mid = (360 / teeth) * i;
    points.push(at(mid - 15, 7), at(mid - 9, 9.5), at(mid + 9, 9.5), at(mid + 15, 7));
  }
  return `M${points.join('L')}z${circle(12, 12, 3)}`;
}

export const iconShapes = {
  dashboard: box(3, 3, 7, 9, 1) + box(14, 3, 7, 5, 1) + box(14, 12, 7, 9, 1) + box(3, 16, 7, 5, 1),
  building: 'M3 21h18M5 21V4.5A1.5 1.5 0 0 1 6.5 3h6A1.5 1.5 0 0 1 14 4.5V21M14 10h4.5a1.5 1.5 0 0 1 1.5 1.5V21'
    + 'M8 7h.01M11 7h.01M8 11h.01M11 11h.01M8 15h.01M11 15h.01M17 14h.01M17 17.5h.01',
  briefcase: `${box(3, 7, 18, 13, 2)}M9 7V5.5A1.5 1.5 0 0 1 10.5 4h3A1.5 1.5 0 0 1 15 5.5V7M3 13h18M11 13v2h2v-2`,
  users: `${circle(9, 8, 3.5)}M2.5 20v-.5A5.5 5.5 0 0 1 8 14h2a5.5 5.5 0 0 1 5.5 5.5v.5`
    + 'M15.5 4.6a3.5 3.5 0 0 1 0 6.8M18 14.3a5.5 5.5 0 0 1 3.5 5.2v.5',
  calendar: box(3, 5, 18, 16, 2) + 'M8 3v4M16 3v4M3 10h18M8 14h.01M12 14h.01M16 14h.01M8 17.5h.01M12 17.5h.01',
  'arrow-down-circle': `${circle(12, 12, 9)}M12 7.5v9M8 12.5l4 4 4-4`,
  'arrow-up-circle': `${circle(12, 12, 9)}M12 16.5v-9M8 11.5l4-4 4 4`,
  book: 'M4 19V5a2 2 0 0 1 2-2h14v14H6a2 2 0 0 0-2 2 2 2 0 0 0 2 2h14v-4M8.5 7.5h7M8.5 11h5',
  chart: `M3 21h18${box(5, 11, 3, 7, 0.5)}${box(10.5, 5, 3, 13, 0.5)}${box(16, 8, 3, 10, 0.5)}`,
  settings: cog(),
  plus: 'M12 5v14M5 12h14',
  pencil: 'M4 20h4L19 9a2.83 2.83 0 0 0-4-4L4 16v4zM13.5 6.5l4 4',
  trash: 'M3 6h18M9 6V4a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1v2M5 6l1 14a1 1 0 0 0 1 1h10a1 1 0 0 0 1-1l1-14M10 11v6M14 11v6',
  archive: `${box(2, 3, 20, 5, 1)}M4 8v11a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8M10 12h4`,
  restore: 'M3 12a9 9 0 1 0 2.64-6.36L3 8.3M3 3.5v4.8h4.8',
  'map-pin': `M12 21s-7-6.2-7-11.5a7 7 0 0 1 14 0C19 14.8 12 21 12 21z${circle(12, 9.5, 2.5)}`,
  home: 'M3 10.5 12 3l9 7.5M5 9v11a1 1 0 0 0 1 1h4v-6h4v6h4a1 1 0 0 0 1-1V9',
  grid: box(3, 3, 7, 7, 1) + box(14, 3, 7, 7, 1) + box(3, 14, 7, 7, 1) + box(14, 14, 7, 7, 1),
  alert: 'M10.3 3.9 2.4 17.6A2 2 0 0 0 4.1 20.6h15.8a2 2 0 0 0 1.7-3L13.7 3.9a2 2 0 0 0-3.4 0zM12 9v4M12 17h.01',
  info: `${circle(12, 12, 9)}M12 16v-4.5M12 8h.01`,
  check: 'M5 12.5 9.5 17 19 7.5',
  'check-circle': `${circle(12, 12, 9)}M8 12.5l3 3 5-6`,
  x: 'M6 6l12 12M18 6 6 18',
  'chevron-left': 'M15 18l-6-6 6-6',
  'chevron-right': 'M9 18l6-6-6-6',
  search: `${circle(11, 11, 7)}M20 20l-4-4`,
  lock: `${box(4, 11, 16, 10, 2)}M8 11V7a4 4 0 0 1 8 0v4`,
  shield: 'M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6l8-3zM9 12l2 2 4-4',
  download: 'M12 3v12M7 10l5 5 5-5M4 21h16',
  file: 'M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9zM14 3v6h6M8 13h8M8 17h6',
  copy: `${box(9, 9, 12, 12, 2)}M5 15H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1h10a1 1 0 0 1 1 1v1`,
  inbox: 'M22 12h-6l-2 3h-4l-2-3H2M5.5 5.1 2 12v6a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2v-6l-3.5-6.9A2 2 0 0 0 16.7 4H7.3a2 2 0 0 0-1.8 1.1z',
  key: `${circle(7.5, 15.5, 4.5)}M10.7 12.3 20 3M16 7l3 3M13.5 9.5l2 2`,
  globe: `${circle(12, 12, 9)}M3 12h18M12 3a14 14 0 0 1 0 18 14 14 0 0 1 0-18z`,
  wallet: 'M19 7V5a2 2 0 0 0-2-2H5a2 2 0 0 0-2 2 2 2 0 0 0 2 2h14a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5M16.5 14h.01',
  receipt: 'M5 3h14v18l-2.33-1.5L14.33 21 12 19.5 9.67 21l-2.34-1.5L5 21zM9 8h6M9 12h6M9 16h4',
  percent: `M19 5 5 19${circle(6.5, 6.5, 2.5)}${circle(17.5, 17.5, 2.5)}`,
} as const;

export type IconName = keyof typeof iconShapes;

export type IconProps = Omit<SVGProps<SVGSVGElement>, 'name'> & {
  name: IconName | string;
  size?: number;
};

function shapeOf(name: string): string {
  return Object.prototype.hasOwnProperty.call(iconShapes, name)
    ? iconShapes[name as IconName]
    : iconShapes.info;
}

export function Icon({ name, size = 18, ...rest }: IconProps) {
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.75}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      {...rest}
    >
      <path d={shapeOf(name)} />
    </svg>
  );
}
