// The Account page's terms: the same text the login window asked to accept.

import { termsDate, termsParagraphs } from '../../../lib/terms.js';

export const desc = `The terms you accepted when you first opened Vyreshell. Last updated ${termsDate}.`;

export default function TermsConditions() {
  return (
    <div class="acct-terms" style={{ maxHeight: '300px', overflowY: 'auto' }}>
      {termsParagraphs.map((p) => (
        <section>
          <b>{p.heading}</b>
          <p>{p.body}</p>
        </section>
      ))}
    </div>
  );
}
