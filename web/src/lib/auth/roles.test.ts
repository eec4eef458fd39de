import { describe, expect, test } from 'vitest';
import { isAdministrator } from './roles';

describe('isAdministrator', () => {
  test.each([
    { claims: { roles: 'Admin' }, admin: true },
    { claims: { roles: 'ADMIN' }, admin: true },
    { claims: { roles: ['user', 'systemadmin'] }, admin: true },
    { claims: { roles: ['user', 'SystemAdmin'] }, admin: true },
    { claims: { roles: 'systemadmin' }, admin: true },
    { claims: { roles: ['user'] }, admin: false },
    { claims: { roles: 'user' }, admin: false },
    { claims: { roles: 'nonadmin' }, admin: false },
    { claims: { roles: ['administrators'] }, admin: false },
    { claims: { roles: [] }, admin: false },
    { claims: { roles: [1, null, { admin: true }] }, admin: false },
    { claims: { role: 'admin' }, admin: false },
    { claims: {}, admin: false },
    { claims: null, admin: false },
  ])('$claims → $admin', ({ claims, admin }) => {
    expect(isAdministrator(claims)).toBe(admin);
  });
});
