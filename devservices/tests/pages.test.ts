import { describe, expect, test } from 'vitest';
import { useDevServices } from './support';

const r = useDevServices();

describe('the sign-out page the app opens portal pages through', () => {
  test.each([
    {
      query: 'ReturnUrl=%2FCustomer%2FBilling&tvqUser=kari%40example.test&culture=nb-NO&theme=light',
      location: '/Customer/Billing?culture=nb-NO&theme=light',
    },
    {
      query: 'ReturnUrl=%2Fagent%2Fdashboard%3Ftab%3Da&culture=en-US&theme=dark',
      location: '/agent/dashboard?tab=a&culture=en-US&theme=dark',
    },
    { query: 'ReturnUrl=%2FCustomer%2FDataExport%2Fusage.csv', location: '/Customer/DataExport/usage.csv' },
    // Anything that is not a path on this portal is not followed.
    { query: 'ReturnUrl=https%3A%2F%2Fevil.example%2F', location: null },
    { query: 'ReturnUrl=%2F%2Fevil.example%2F', location: null },
    { query: 'ReturnUrl=%2F%5Cevil.example', location: null },
    { query: '', location: null },
  ])('?$query', async ({ query, location }) => {
    const res = await r.portal(`/Account/Logout?${query}`);
    if (location === null) {
      expect(res.status).toBe(200);
      expect(res.text()).toContain('Sign out');
    } else {
      expect(res.status).toBe(302);
      expect(res.headers['location']).toBe(location);
    }
  });
});
