// The Optimise page's Power plan card: Windows' own plans, switched with powercfg; the plan the
// user had is logged so that Undo all changes switches back.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import { ConfirmDialog, Notice, Row, Select } from '../../../lib/ui.js';
import { activePlan, canSwitch, nowText, planByGuid, switchedText } from '../powerPlanModel.js';

export const desc =
  "Windows' own power plans. Switching needs no admin rights; the one you had is logged so Undo all changes can switch back.";

export default function PowerPlan() {
  const [plans, setPlans] = useState([]);
  const [chosen, setChosen] = useState('');
  const [notice, setNotice] = useState(null);
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const mounted = useRef(true);

  const load = () =>
    api.powerPlans().then(
      (list) => {
        if (!mounted.current) return;
        const all = Array.isArray(list) ? list : [];
        setPlans(all);
        setChosen(activePlan(all)?.guid ?? '');
      },
      (e) => mounted.current && setNotice({ kind: 'error', text: errorText(e) }),
    );

  useEffect(() => {
    mounted.current = true;
    load();
    return () => {
      mounted.current = false;
    };
  }, []);

  const active = activePlan(plans);
  const target = planByGuid(plans, chosen);
  const options = [...(chosen ? [] : [['', '—']]), ...plans.map((p) => [p.guid, p.name])];

  const apply = async () => {
    setBusy(true);
    try {
      await api.powerPlanSet(target.guid);
      if (!mounted.current) return;
      setNotice({ kind: 'ok', text: switchedText(target.name) });
      load();
    } catch (e) {
      if (mounted.current) setNotice({ kind: 'error', text: errorText(e) });
    }
    if (!mounted.current) return;
    setConfirming(false);
    setBusy(false);
  };

  return (
    <div class="power-plan">
      <Row label="Active plan" desc={nowText(plans)}>
        <Select value={chosen} options={options} onChange={setChosen} />
        <button type="button" class="btn power-switch" disabled={!canSwitch(plans, chosen) || busy} onClick={() => setConfirming(true)}>
          Switch…
        </button>
      </Row>
      {notice && <Notice kind={notice.kind}>{notice.text}</Notice>}
      {confirming && target && (
        <ConfirmDialog
          title="Switch power plan?"
          yes={`Use ${target.name}`}
          busy={busy}
          onYes={apply}
          onNo={() => !busy && setConfirming(false)}
        >
          <p>
            {'Windows switches from '}
            <b>{active?.name ?? ''}</b>
            {' to '}
            <b>{target.name}</b>
            {' ('}
            <code>powercfg /setactive</code>
            {`). Undo all changes puts ${active?.name ?? ''} back.`}
          </p>
        </ConfirmDialog>
      )}
    </div>
  );
}
