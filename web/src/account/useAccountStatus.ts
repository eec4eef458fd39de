// The account's status, read once when the component using it is first shown; null while it is
// being read and when the portal gave none.
import { useEffect, useState } from 'react';
import { fetchAccountStatus, type AccountStatus } from '../lib/billing/accountStatus';

export function useAccountStatus(): AccountStatus | null {
  const [status, setStatus] = useState<AccountStatus | null>(null);
  useEffect(() => {
    let alive = true;
    fetchAccountStatus()
      .then((read) => {
        if (alive) setStatus(read);
      })
      .catch(() => {});
    return () => {
      alive = false;
    };
  }, []);
  return status;
}
